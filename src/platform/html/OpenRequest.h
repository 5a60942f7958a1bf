#pragma once

#include <string>

namespace windows::html {

/// `yarrow open`'s request to the running application: POST /open to its page server, with the token
/// of the address file as the cookie and the server's own Origin, as the server demands of every
/// state-changing request. Blocking; for command-line tools.
class OpenRequest {
  public:
    /// `address`: the address with the token (HtmlHost::runningAddress). Empty on success, else the
    /// reason.
    static std::string send(const std::string& address);
};

}  // namespace windows::html
