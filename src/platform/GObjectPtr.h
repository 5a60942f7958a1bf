#pragma once

// Platform-internal: owning pointers for what GLib and the libraries on it (GIO, GMime) hand over with
// a reference or an allocation. Included only by .cpp files of src/platform/; no interface shows it.

#include <glib-object.h>

#include <memory>

namespace windows::glib {

template <typename T>
struct GObjectUnref {
    void operator()(T* object) const noexcept { g_object_unref(object); }
};

/// Holds one reference to a GObject (GSocketService, GMimeMessage, ...) and drops it on destruction.
/// Adopt a new reference: GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new()). For a borrowed
/// object take a reference of your own first (g_object_ref).
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GFree {
    void operator()(void* memory) const noexcept { g_free(memory); }
};

/// A text the library allocated for the caller to g_free.
using GCharPtr = std::unique_ptr<char, GFree>;

}  // namespace windows::glib
