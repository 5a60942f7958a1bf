#pragma once

#include <cstdint>
#include <string_view>

namespace windows::html {

/// Where a page host sends its messages: the page server, or a recording fake in tests.
class PageTransport {
  public:
    virtual ~PageTransport() = default;
    /// Sends a text message to the page's connection; false when it is gone.
    virtual bool send(std::uint64_t connection, std::string_view text) = 0;
    /// Ends the page's connection.
    virtual void close(std::uint64_t connection) = 0;
};

}  // namespace windows::html
