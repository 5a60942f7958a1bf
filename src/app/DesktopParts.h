#pragma once

#include <memory>
#include <string>

#include "platform/keyboard/HotKey.h"
#include "platform/statusarea/StatusArea.h"
#include "platform/window/MessageLoop.h"

/// The main window's tray icon and its two global hotkeys, as this session allows: with a display,
/// the tray icon of the desktop's StatusNotifier host and X11 key grabs (which explain themselves on
/// Wayland); without one, the headless stand-ins that report why there is neither.
class DesktopParts {
  public:
    /// The icon's name in the hicolor theme and in the program folder's system/icons/.
    static constexpr const char* kIconName = "yarrowspamfilter";

    DesktopParts(windows::window::MessageLoop& loop, const std::string& productName,
                 const std::string& programFolder);
    ~DesktopParts();

    windows::window::StatusArea& statusArea() { return *_statusArea; }
    windows::devices::keyboard::HotKey& showWindowHotKey() { return *_showWindowHotKey; }
    windows::devices::keyboard::HotKey& trainingArenaHotKey() { return *_trainingArenaHotKey; }

  private:
    std::unique_ptr<windows::window::StatusArea> _statusArea;
    std::unique_ptr<windows::devices::keyboard::HotKey> _showWindowHotKey;
    std::unique_ptr<windows::devices::keyboard::HotKey> _trainingArenaHotKey;
};
