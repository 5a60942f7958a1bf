/*
 * Chooses the main window's tray icon and two global hotkeys for the current session, then wraps
 * the chosen tray icon in OnceToldStatusArea. The constructor runs _choose, which fills
 * _statusArea and both hotkey pointers, before it builds the wrapper on *_statusArea. statusArea()
 * hands out the wrapper, not the raw area, while the hotkeys are handed out as chosen.
 */
#include "app/DesktopParts.h"

#include "app/GuiDialog.h"
#include "app/OnceToldStatusArea.h"
#include "platform/keyboard/HeadlessHotKey.h"
#include "platform/keyboard/HotKeySession.h"
#include "platform/keyboard/PortalHotKey.h"
#include "platform/keyboard/X11HotKey.h"
#include "platform/statusarea/AppIndicatorStatusArea.h"
#include "platform/statusarea/HeadlessStatusArea.h"
#include "platform/window/DesktopDisplay.h"

using namespace windows::window;
using windows::devices::keyboard::HeadlessHotKey;
using windows::devices::keyboard::HotKeySession;
using windows::devices::keyboard::PortalHotKey;
using windows::devices::keyboard::X11HotKey;

DesktopParts::DesktopParts(MessageLoop& loop, const std::string& productName,
                           const std::string& programFolder, const std::string& systemFolder,
                           io::filesystem::ExistsFile& exists, io::filesystem::SaveFile& saver) {
    // Must come first: the next statement dereferences _statusArea, which is null until _choose
    // sets it.
    _choose(loop, productName, programFolder);
    _toldOnce = std::make_unique<OnceToldStatusArea>(
        *_statusArea, systemFolder + "/" + OnceToldStatusArea::kMarkerName, exists, saver);
}

// Members are destroyed in reverse order of declaration, so _toldOnce goes before the _statusArea
// it was built on.
DesktopParts::~DesktopParts() = default;

void DesktopParts::_choose(MessageLoop& loop, const std::string& productName,
                           const std::string& programFolder) {
    const std::string tooltip = "Click to open " + productName + ".";
    // Probed once and used twice: as the hotkey fallback below and to pick the status area.
    const bool display = DesktopDisplay::open();
    // The session kind wins over the display probe, so a portal session gets portal hotkeys even
    // when the display opened.
    if (HotKeySession::fromEnvironment() == HotKeySession::Kind::kPortal) {
        // No key grabs in this session: the desktop's GlobalShortcuts portal, where it has one.
        _showWindowHotKey = std::make_unique<PortalHotKey>(loop, "Show the " + productName + " window");
        _trainingArenaHotKey =
            std::make_unique<PortalHotKey>(loop, "Open the Training Arena of " + productName);
    } else if (display) {
        _showWindowHotKey = std::make_unique<X11HotKey>(loop);
        _trainingArenaHotKey = std::make_unique<X11HotKey>(loop);
    } else {
        _showWindowHotKey = std::make_unique<HeadlessHotKey>();
        _trainingArenaHotKey = std::make_unique<HeadlessHotKey>();
    }
    // This does not depend on the hotkey choice: a portal session without a display still gets the
    // headless status area.
    if (!display) {
        _statusArea = std::make_unique<HeadlessStatusArea>(GuiDialog::kIconId,
                                                           GuiDialog::kTrayCallbackMessage, tooltip);
        return;
    }
    // With programFolder "/opt/y" the icon theme path is "/opt/y/system/icons".
    _statusArea = std::make_unique<AppIndicatorStatusArea>(
        loop, GuiDialog::kIconId, GuiDialog::kTrayCallbackMessage,
        StatusAreaLook{.tooltip = tooltip,
                       .iconName = kIconName,
                       .iconThemePath = programFolder + "/system/icons",
                       .showWindowText = "Open " + productName,
                       .menu = GuiDialog::trayMenu()});
}
