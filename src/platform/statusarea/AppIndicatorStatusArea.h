#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/statusarea/StatusArea.h"
#include "platform/window/MessageLoop.h"

namespace windows::window {

/// What the tray icon shows: its icon, tooltip and menu.
struct StatusAreaLook {
    std::string tooltip;
    /// The icon's name in the icon theme, looked up first in iconThemePath (may be empty).
    std::string iconName;
    std::string iconThemePath;
    /// The menu's first entry, which shows the main window (many tray hosts open the menu on a left
    /// click and never report the click itself).
    std::string showWindowText;
    std::vector<StatusAreaMenuItem> menu;
};

/// The tray icon of a desktop session: a StatusNotifierItem over D-Bus (libayatana-appindicator3),
/// which KDE, XFCE, Cinnamon, MATE, LXQt, GNOME with the AppIndicator extension and others show. The
/// tray host is the session bus's org.kde.StatusNotifierWatcher: add fails without one, and when one
/// appears later (a panel that starts after the program, or restarts) the window gets
/// "TaskbarCreated" so it adds the icon again. The menu's entries reach the window as WM_COMMAND with
/// their command; the show-window entry and a host's activation (middle click) as the callback message
/// with WM_LBUTTONUP, as a left click on the icon. Needs DesktopDisplay::open() first.
class AppIndicatorStatusArea : public StatusArea {
  public:
    static constexpr const char* kAddFailed =
        "Error when adding the icon in the taskbar notification area (system tray).\n";
    static constexpr const char* kNoTrayHost =
        "There is no tray host in this session: no program owns org.kde.StatusNotifierWatcher on the "
        "session bus.";
    static constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

    AppIndicatorStatusArea(MessageLoop& loop, std::int32_t iconId, MessageId callbackMessage,
                           StatusAreaLook look);
    ~AppIndicatorStatusArea() override;
    AppIndicatorStatusArea(const AppIndicatorStatusArea&) = delete;
    AppIndicatorStatusArea& operator=(const AppIndicatorStatusArea&) = delete;

    void attach(WindowHandle window) override;
    bool exists() override { return _shown; }
    void add() override;
    void remove() override;
    void popupMenu(const std::vector<StatusAreaMenuItem>& items) override;

    /// The tray host appeared on or left the session bus (called from the bus watch).
    void hostChanged(bool present);
    /// A menu entry was chosen; command 0 is the show-window entry.
    void chosen(std::uint32_t command);

  private:
    struct Native;
    [[noreturn]] void _fail(const std::string& reason) const;

    MessageLoop& _loop;
    std::int32_t _iconId;
    MessageId _callbackMessage;
    StatusAreaLook _look;
    WindowHandle _window = 0;
    bool _shown = false;
    std::unique_ptr<Native> _native;
};

}  // namespace windows::window
