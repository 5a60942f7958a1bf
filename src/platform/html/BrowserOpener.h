#pragma once

#include <string>

namespace windows::html {

/// Opens an address in the user's browser.
class BrowserOpener {
  public:
    virtual ~BrowserOpener() = default;
    /// False when no browser can be started at all (no graphical session and no $BROWSER).
    virtual bool canOpen() const = 0;
    /// Starts the browser on `address`; false when it could not be started.
    virtual bool open(const std::string& address) = 0;
};

}  // namespace windows::html
