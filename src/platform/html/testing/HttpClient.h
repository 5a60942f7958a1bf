#pragma once

// Test helper: plain HTTP/1.1 requests over TCP to the page server, written byte for byte so that
// tests can send what no browser would (foreign Host, forged Origin, no cookie). Each request runs on
// its own thread while the calling thread turns the GLib loop that serves it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace windows::html::testing {

struct HttpResponse {
    int status = 0;
    /// Header names in lower case; repeated headers joined with "\n".
    std::map<std::string, std::string> headers;
    std::string body;

    bool has(const std::string& name) const { return headers.count(name) != 0; }
    std::string get(const std::string& name) const;
};

/// Sends `request` (the whole text, "\r\n" line ends) to address:port and reads the answer: the head,
/// then the body by Content-Length, or the head alone for a 101. Turns the default GLib context meanwhile.
HttpResponse exchange(const std::string& address, std::uint16_t port, const std::string& request);

/// A request line and headers, ended by the blank line.
std::string request(const std::string& method, const std::string& target,
                    const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace windows::html::testing
