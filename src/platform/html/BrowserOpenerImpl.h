#pragma once

#include <optional>
#include <string>

#include "platform/html/BrowserOpener.h"

namespace windows::html {

/// The user's browser: the commands of $BROWSER when it is set (a ':'-separated list, each tried in
/// turn; "%s" in a command stands for the address, else it is the last argument), else the desktop's
/// default handler for http (GIO). The address carries the run's token, and a program's arguments can
/// be read by every user of the machine; so the browser is given a file:// page in the 0700 runtime
/// folder that forwards to the address, never the address itself.
class BrowserOpenerImpl : public BrowserOpener {
  public:
    static constexpr const char* kForwardPage = "open.html";

    /// `browser`: $BROWSER; `graphical`: a display or Wayland session exists; `runtimeFolder`: where
    /// the forwarding page is written.
    BrowserOpenerImpl(std::optional<std::string> browser, bool graphical, std::string runtimeFolder);
    /// From $BROWSER, $DISPLAY and $WAYLAND_DISPLAY.
    static BrowserOpenerImpl fromEnvironment(std::string runtimeFolder);

    bool canOpen() const override;
    bool open(const std::string& address) override;

  private:
    bool _launch(const std::string& location);

    std::optional<std::string> _browser;
    bool _graphical;
    std::string _runtimeFolder;
};

}  // namespace windows::html
