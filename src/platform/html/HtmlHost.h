#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/html/BrowserOpener.h"
#include "platform/html/PageDialogsImpl.h"
#include "platform/html/PageHostImpl.h"
#include "platform/html/PageResource.h"
#include "platform/html/PageServer.h"
#include "platform/window/MessageLoop.h"

namespace windows::html {

/// The HTML host as start-up builds it: the page server, the main window's host and the modal
/// windows' switchboard, wired together; and the address file in the runtime folder (PageAddressFile)
/// that `yarrow open` reads. The file is removed when the host ends. User-interface thread only.
class HtmlHost {
  public:
    struct Settings {
        std::string runtimeFolder;
        /// 0: a free port.
        std::uint16_t port = 0;
        /// The main window's first page.
        std::string startPage = "/welcome.html";
        /// The main window will show itself (not a minimised start): modal boxes before it opens the
        /// browser rather than wait for a tab.
        bool shown = false;
    };

    /// Raises PageServerException when the server cannot listen or the address file cannot be written.
    HtmlHost(std::span<const PageResource> resources, windows::window::MessageLoop& loop,
             BrowserOpener& browser, const Settings& settings);
    ~HtmlHost();
    HtmlHost(const HtmlHost&) = delete;
    HtmlHost& operator=(const HtmlHost&) = delete;

    PageHost& pages() { return _main; }
    PageDialogs& dialogs() { return _dialogs; }
    /// The first page's address with the token.
    const std::string& address() const { return _address; }

  private:
    PageServer _server;
    std::string _address;
    PageHostImpl _main;
    PageDialogsImpl _dialogs;
    std::string _addressFile;
};

}  // namespace windows::html
