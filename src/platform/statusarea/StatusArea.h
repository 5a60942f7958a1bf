#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/Messages.h"

namespace windows::window {

/// One entry of the tray icon's menu; command 0 is a separator.
struct StatusAreaMenuItem {
    std::uint32_t command = 0;
    std::string text;
};

/// The program's icon in the desktop's notification area (the tray). The main window attaches it once
/// it has a handle, adds it at initialisation and removes it at shutdown; mouse events on the icon reach
/// the window as its callback message (wParam = icon id, lParam = WM_LBUTTONUP / WM_RBUTTONUP), a
/// re-appearing tray host as the registered "TaskbarCreated" message, and the menu's choice as
/// WM_COMMAND with wParam = the item's command. User-interface thread only.
class StatusArea {
  public:
    virtual ~StatusArea();

    /// Gives the icon its window; once.
    virtual void attach(WindowHandle window) = 0;
    /// True while the icon is shown.
    virtual bool exists() = 0;
    /// Shows the icon. Raises exceptions::StatusAreaException when the session has no tray host or it
    /// refuses the icon.
    virtual void add() = 0;
    /// Takes the icon away; nothing happens when it is not shown.
    virtual void remove() = 0;
    /// Offers the menu at the pointer; the chosen command arrives later as WM_COMMAND.
    virtual void popupMenu(const std::vector<StatusAreaMenuItem>& items) = 0;
};

}  // namespace windows::window
