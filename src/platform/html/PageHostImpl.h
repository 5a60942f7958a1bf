#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/html/BrowserOpener.h"
#include "platform/html/PageConnections.h"
#include "platform/html/PageHost.h"
#include "platform/window/MessageLoop.h"

namespace windows::html {

/// The host of the main window: its pages are browser tabs. Showing the window brings a connected tab
/// forward or opens the browser on the window's first page; when the last tab has been gone for a
/// moment (longer than a move between pages takes) the window gets WM_CLOSE, as from its close box,
/// and hides; the program keeps running. Changes go to every tab; values are read from the tab that
/// sent the event. PageDialogsImpl routes the tabs' connections here. User-interface thread only.
class PageHostImpl : public PageHost {
  public:
    /// How long a window may have no tab before it counts as closed.
    static constexpr unsigned kCloseGraceMs = 2000;
    /// A browser that was started but has not connected yet is not started again before this.
    static constexpr unsigned kOpenPatienceMs = 30000;

    /// startAddress: the address of the first page with the token (PageServer::address).
    PageHostImpl(PageTransport& transport, windows::window::MessageLoop& loop, BrowserOpener& browser,
                 std::string startAddress);
    ~PageHostImpl() override;
    PageHostImpl(const PageHostImpl&) = delete;
    PageHostImpl& operator=(const PageHostImpl&) = delete;

    void attach(PageWindow& window, windows::window::WindowHandle handle) override;
    void detach() override;
    void updateData(bool fromPage) override;
    void show(bool visible) override;
    void setCaption(const std::string& caption) override;
    void setDisabled(std::string_view elementId, bool disabled) override;
    bool setOptions(std::string_view elementId, const std::vector<PageOption>& options) override;
    void setVisible(std::string_view elementId, bool visible) override;

    /// Whether the window wants to be seen: set by show(), and at construction for a start that shows
    /// its window (modal boxes then open the browser rather than wait for a tab).
    bool shown() const { return _shown; }
    void setShown(bool shown) { _shown = shown; }
    bool connected() const { return !_tabs.empty(); }
    /// Called when the window detaches (it is ending): PageDialogsImpl ends the modal windows then.
    void setOnDetach(std::function<void()> onDetach) { _onDetach = std::move(onDetach); }
    /// The tab used last, 0 for none.
    std::uint64_t activeTab() const { return _tabs.active(); }
    /// Opens the browser on the first page unless a tab is connected or a browser is on its way.
    /// False when no browser could be started.
    bool openBrowser();
    /// Starts the browser on another page of this host (path and query, e.g. "/x.html?modal=3"), as a
    /// new tab; false when it could not be started.
    bool openBrowserAt(const std::string& pathAndQuery);

    // From PageDialogsImpl: the tabs' connections.
    void tabConnected(std::uint64_t connection);
    void tabMessage(std::uint64_t connection, const PageMessage& message);
    void tabClosed(std::uint64_t connection);
    void openRequested();

  private:
    static int _onCloseGrace(void* data);
    static int _onLateLoad(void* data);
    void _stopGrace();

    PageConnections _tabs;
    windows::window::MessageLoop& _loop;
    BrowserOpener& _browser;
    std::string _startAddress;
    PageWindow* _window = nullptr;
    windows::window::WindowHandle _handle = 0;
    bool _shown = false;
    /// When a browser was last started (monotonic µs), 0 for never.
    std::int64_t _openedAt = 0;
    unsigned _graceSource = 0;
    unsigned _lateLoadSource = 0;
    std::function<void()> _onDetach;
};

}  // namespace windows::html
