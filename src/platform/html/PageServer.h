#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/html/PageResource.h"
#include "platform/html/PageTransport.h"

namespace windows::html {

/// What the page server tells about the pages it serves. Called on the user-interface thread, from the
/// loop; implementations must not raise.
class PageServerListener {
  public:
    virtual ~PageServerListener();
    /// A page opened its WebSocket (/socket?QUERY); `query` holds the address's parameters.
    virtual void pageConnected(std::uint64_t connection, const std::map<std::string, std::string>& query) = 0;
    /// A text message of the page.
    virtual void pageMessage(std::uint64_t connection, std::string_view text) = 0;
    /// The page's WebSocket ended (the page was left, reloaded or closed, or the server closed it).
    virtual void pageClosed(std::uint64_t connection) = 0;
    /// `yarrow open` asked for the main window (POST /open).
    virtual void openRequested() = 0;
};

/// The local HTTP and WebSocket server of the pages: listens on 127.0.0.1 and ::1 only, serves the
/// compiled-in files and nothing from disk, and admits only requests that PageRequestGuard allows
/// (every refusal is a 403 with a short text). Each page's WebSocket (/socket) is one connection,
/// numbered from 1; messages travel as UTF-8 text. Runs on the thread's GLib loop; user-interface
/// thread only. The token is made here, 128 random bits, new for every run.
class PageServer : public PageTransport {
  public:
    /// Listens on `port`, or on a free port when 0. `rootPage` ("/welcome.html") is where "/" leads.
    /// Raises PageServerException when it cannot listen.
    PageServer(std::span<const PageResource> resources, std::uint16_t port, std::string rootPage);
    ~PageServer() override;
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    void setListener(PageServerListener* listener);
    std::uint16_t port() const;
    const std::string& token() const;
    /// The address of `path` that carries the token ("http://127.0.0.1:PORT/path?token=..."): what the
    /// browser is sent to.
    std::string address(std::string_view path) const;
    /// Sends a text message; false when the connection is gone.
    bool send(std::uint64_t connection, std::string_view text) override;
    /// Closes a page's connection (the listener hears pageClosed).
    void close(std::uint64_t connection) override;

  private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace windows::html
