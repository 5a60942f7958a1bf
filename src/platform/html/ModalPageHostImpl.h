#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/html/PageConnections.h"
#include "platform/html/PageHost.h"
#include "platform/window/MessageLoop.h"

namespace windows::html {

class PageDialogsImpl;

/// The host of one modal window (a message box, a file dialog, the import window): runModal asks the
/// main window's tab to open the page over itself, with a WebSocket of its own, and turns the loop
/// until endModal. Mail deliveries, timers and every other window's events keep flowing meanwhile,
/// also the events of a modal window opened from this one's handlers. Made by PageDialogsImpl, which
/// routes the page's connection here; it must not outlive it. User-interface thread only.
class ModalPageHostImpl : public ModalPageHost {
  public:
    ModalPageHostImpl(PageDialogsImpl& dialogs, PageTransport& transport, windows::window::MessageLoop& loop,
                      std::string page);
    /// A window of its own (PageDialogs::createWindow).
    struct OwnWindow {
        std::optional<WindowPlacement> placement;
        bool fromPage = true;
    };
    ModalPageHostImpl(PageDialogsImpl& dialogs, PageTransport& transport, windows::window::MessageLoop& loop,
                      std::string page, OwnWindow window);
    ~ModalPageHostImpl() override;
    ModalPageHostImpl(const ModalPageHostImpl&) = delete;
    ModalPageHostImpl& operator=(const ModalPageHostImpl&) = delete;

    void attach(PageWindow& window, windows::window::WindowHandle handle) override;
    void detach() override;
    void updateData(bool fromPage) override;
    /// A modal window is shown by runModal; show(false) ends nothing.
    void show(bool) override {}
    void setCaption(const std::string& caption) override;
    void setDisabled(std::string_view elementId, bool disabled) override;
    bool setOptions(std::string_view elementId, const std::vector<PageOption>& options) override;
    void setVisible(std::string_view elementId, bool visible) override;
    std::int32_t runModal() override;
    std::int32_t runModalWith(const std::function<void()>& work) override;
    void endModal(std::int32_t result) override;
    void pump() override;
    bool ending() const override { return _ended; }
    std::optional<WindowPlacement> placement() const override { return _placement; }

    /// Shown in a browser window of its own rather than over a tab.
    const std::optional<OwnWindow>& ownWindow() const { return _ownWindow; }
    /// The page's value that reports a window's place: "x,y,width,height".
    static constexpr const char* kPlacementValue = "yarrow-window";
    /// How long a window of its own may be without its page (a reload) before that counts as closing it.
    static constexpr unsigned kReloadPatienceMs = 3000;

    /// The page's path ("/message.html").
    const std::string& page() const { return _page; }
    bool running() const { return _running; }
    /// The page has connected.
    bool connected() const { return _connection != 0; }

    // From PageDialogsImpl.
    void pageConnected(std::uint64_t connection);
    void pageMessage(std::uint64_t connection, const PageMessage& message);
    void pageClosed(std::uint64_t connection);

  private:
    static int _onGoneTooLong(void* data);
    std::int32_t _run(const std::function<void()>* work);
    void _stopWaiting();

    PageDialogsImpl& _dialogs;
    PageConnections _pages;
    windows::window::MessageLoop& _loop;
    std::string _page;
    PageWindow* _window = nullptr;
    std::uint64_t _connection = 0;
    bool _running = false;
    bool _ended = false;
    bool _loaded = false;
    std::int32_t _result = 0;
    std::optional<OwnWindow> _ownWindow;
    std::optional<WindowPlacement> _placement;
    unsigned _goneSource = 0;
};

}  // namespace windows::html
