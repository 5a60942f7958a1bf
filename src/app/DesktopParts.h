#pragma once

#include <memory>
#include <string>

#include "platform/keyboard/HotKey.h"
#include "platform/statusarea/StatusArea.h"
#include "platform/window/MessageLoop.h"
#include "support/io/ExistsFile.h"
#include "support/io/SaveFile.h"

/// The main window's tray icon and its two global hotkeys, as this session allows: with a display,
/// the tray icon of the desktop's StatusNotifier host, else the headless stand-in that says why there is
/// none; X11 key grabs in an X11 session, and in a Wayland session or one without a display the
/// desktop's GlobalShortcuts portal (HotKeySession), which explains itself where there is none. A
/// missing tray host is told once per user (OnceToldStatusArea, its marker in `systemFolder`).
class DesktopParts {
  public:
    /// The icon's name in the hicolor theme and in the program folder's system/icons/.
    static constexpr const char* kIconName = "yarrowspamfilter";

    DesktopParts(windows::window::MessageLoop& loop, const std::string& productName,
                 const std::string& programFolder, const std::string& systemFolder,
                 io::filesystem::ExistsFile& exists, io::filesystem::SaveFile& saver);
    ~DesktopParts();

    windows::window::StatusArea& statusArea() { return *_toldOnce; }
    windows::devices::keyboard::HotKey& showWindowHotKey() { return *_showWindowHotKey; }
    windows::devices::keyboard::HotKey& trainingArenaHotKey() { return *_trainingArenaHotKey; }

  private:
    void _choose(windows::window::MessageLoop& loop, const std::string& productName,
                 const std::string& programFolder);

    std::unique_ptr<windows::window::StatusArea> _statusArea;
    std::unique_ptr<windows::window::StatusArea> _toldOnce;
    std::unique_ptr<windows::devices::keyboard::HotKey> _showWindowHotKey;
    std::unique_ptr<windows::devices::keyboard::HotKey> _trainingArenaHotKey;
};
