#pragma once

#include <span>
#include <string_view>

namespace windows::html {

/// One file compiled into the program and served by the page server at `path` ("/settings.html").
struct PageResource {
    std::string_view path;
    std::string_view contentType;
    std::string_view data;
};

/// The files of src/app/pages, compiled in by the build (cmake/PageResources.cmake); defined by the
/// generated library yarrow_pages, which only the programs link.
std::span<const PageResource> compiledPages();

}  // namespace windows::html
