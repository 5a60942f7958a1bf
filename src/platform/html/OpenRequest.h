#pragma once

#include <chrono>
#include <string>

namespace windows::html {

/// `yarrow open`'s request to the running application: POST /open to its page server, with the token
/// of the address file as the cookie and the server's own Origin, as the server demands of every
/// state-changing request. A minimal HTTP/1.1 exchange over GIO alone, so that the `yarrow` command
/// does not load an HTTP library for its one request. Blocking; for command-line tools.
class OpenRequest {
  public:
    static constexpr std::chrono::seconds kTimeout{10};
    static constexpr const char* kNoAddress = "the address file holds no page address";
    static constexpr const char* kNoAnswer = "the application closed the connection without answering";
    static constexpr const char* kNotHttp = "the application's answer is not HTTP";
    /// Followed by the status of any answer but 204 No Content.
    static constexpr const char* kAnswered = "the application answered ";

    /// `address`: the address with the token (PageAddressFile::read). Empty on success, else the reason:
    /// one of the texts above, or GIO's own for a failed connection or the end of `timeout`, which bounds
    /// the whole exchange.
    static std::string send(const std::string& address, std::chrono::milliseconds timeout = kTimeout);
};

}  // namespace windows::html
