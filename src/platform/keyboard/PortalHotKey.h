#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/keyboard/HotKey.h"
#include "platform/window/MessageLoop.h"

namespace windows::devices::keyboard {

/// A global hotkey of a desktop that does not let programs grab keys (Wayland), asked of the desktop's
/// GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts on the session bus): registering opens
/// a portal session and binds one shortcut with the combination as its preferred trigger; the portal's
/// Activated signal is posted to the window as WM_HOTKEY. The desktop may ask the user first and may
/// let them choose another trigger. Where the session bus has no such portal, registering fails and says
/// what to use instead. User-interface thread only; the portal's answers are awaited in a nested loop,
/// as a modal window's, so mail and the pages keep flowing while the desktop asks the user.
class PortalHotKey : public HotKey {
  public:
    static constexpr const char* kNoPortal =
        "This desktop session does not let programs grab keys for the whole desktop (there is no X11 "
        "session, for example on Wayland), and it offers no GlobalShortcuts portal through which a program "
        "could ask for a hotkey. Open the window from the tray icon's menu instead, or define a shortcut in "
        "the desktop's keyboard settings that runs the command \"yarrow open\".";
    static constexpr const char* kRefused = "The desktop did not grant the shortcut: ";
    static constexpr const char* kNoKeysym = "The key is not one that can be used as a hotkey.";

    /// description: what the desktop shows the user for this shortcut ("Show the ... window").
    PortalHotKey(windows::window::MessageLoop& loop, std::string description);
    ~PortalHotKey() override;
    PortalHotKey(const PortalHotKey&) = delete;
    PortalHotKey& operator=(const PortalHotKey&) = delete;

    void registerHotKey(windows::window::WindowHandle window, std::int32_t id, std::uint32_t modifiers,
                        std::uint32_t virtualKey) override;
    void unregisterHotKey() override;
    bool isRegistered() const override { return _session != nullptr; }

    /// The trigger the portal is asked for, in the shortcut notation of the XDG portals
    /// ("CTRL+SHIFT+ALT+a"); empty for a key without a keysym.
    static std::string triggerOf(std::uint32_t modifiers, std::uint32_t virtualKey);

    /// The portal's Activated signal for this hotkey's session and shortcut.
    void activated(const std::string& sessionHandle, const std::string& shortcutId);

  private:
    struct Session;

    windows::window::MessageLoop& _loop;
    std::string _description;
    std::unique_ptr<Session> _session;
    windows::window::WindowHandle _window = 0;
    std::int32_t _id = 0;
    std::uint32_t _modifiers = 0;
    std::uint32_t _virtualKey = 0;
};

}  // namespace windows::devices::keyboard
