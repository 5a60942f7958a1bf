/*
 * Grabs a key combination on the X root window of GDK's default display and turns the matching
 * presses into WM_HOTKEY messages posted through the loop. registerHotKey resolves the virtual key
 * to a keysym, then to a keycode of the current layout. It grabs all four lock variants under an
 * error trap and installs the root-window filter once. rootFilter hands each KeyPress to
 * keyPressed, which compares the press with the stored grab. unregisterHotKey, which the
 * destructor also calls, removes the filter and releases the grab.
 */
#include "platform/keyboard/X11HotKey.h"

#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include "platform/keyboard/VirtualKeyMap.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace windows::devices::keyboard {
namespace {

// The locks that must not change whether the combination counts: none, Caps Lock, Num Lock (Mod2)
// and both.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Only these bits are compared with the stored modifiers. With Num Lock on, Ctrl+Alt arrives as
// ControlMask|Mod1Mask|Mod2Mask; masking leaves ControlMask|Mod1Mask, which matches.
constexpr unsigned kCountedModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Example: kAlt|kControl gives Mod1Mask|ControlMask.
unsigned xModifiersOf(std::uint32_t modifiers) {
    unsigned x = 0;
    if ((modifiers & HotKey::kAlt) != 0) {
        x |= Mod1Mask;
    }
    if ((modifiers & HotKey::kControl) != 0) {
        x |= ControlMask;
    }
    if ((modifiers & HotKey::kShift) != 0) {
        x |= ShiftMask;
    }
    if ((modifiers & HotKey::kWindows) != 0) {
        x |= Mod4Mask;
    }
    return x;
}

// Null both when there is no default display and when GDK runs on another backend such as Wayland;
// registerHotKey reports that as kWayland, and _ungrab treats it as nothing to release.
GdkDisplay* x11Display() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

// data is the X11HotKey given to gdk_window_add_filter. A press that is the hotkey is removed, so
// GDK does not process it further; every other event continues.
GdkFilterReturn rootFilter(GdkXEvent* native, GdkEvent*, gpointer data) {
    const auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress) {
        return GDK_FILTER_CONTINUE;
    }
    return static_cast<X11HotKey*>(data)->keyPressed(event->xkey.keycode, event->xkey.state)
               ? GDK_FILTER_REMOVE
               : GDK_FILTER_CONTINUE;
}

}  // namespace

X11HotKey::X11HotKey(windows::window::MessageLoop& loop) : _loop(loop) {}

X11HotKey::~X11HotKey() {
    unregisterHotKey();
}

void X11HotKey::registerHotKey(windows::window::WindowHandle window, std::int32_t id, std::uint32_t modifiers,
                               std::uint32_t virtualKey) {
    // A second registration needs unregisterHotKey first.
    DEBUG_ASSERT(!_registered);
    _window = window;
    GdkDisplay* display = x11Display();
    if (display == nullptr) {
        failRegistration(_window, id, modifiers, virtualKey, kWayland);
    }
    const auto keysym = VirtualKeyMap::keysymOf(virtualKey);
    if (!keysym) {
        failRegistration(_window, id, modifiers, virtualKey, kNoKeysym);
    }
    Display* x = gdk_x11_display_get_xdisplay(display);
    // 0 means no key of the current layout produces the keysym.
    const unsigned keycode = XKeysymToKeycode(x, *keysym);
    if (keycode == 0) {
        failRegistration(_window, id, modifiers, virtualKey, kNotOnLayout);
    }
    const Window root = DefaultRootWindow(x);
    const unsigned xModifiers = xModifiersOf(modifiers);
    // X reports a failed grab asynchronously, so XSync pulls any BadAccess in before the trap is
    // popped; without it the error would escape the trap.
    gdk_x11_display_error_trap_push(display);
    for (const unsigned locks : kLockVariants) {
        XGrabKey(x, static_cast<int>(keycode), xModifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(x, False);
    if (gdk_x11_display_error_trap_pop(display) != 0) {
        // Another client holds one of the variants: let go of those that were had.
        gdk_x11_display_error_trap_push(display);
        // Ungrabbing variants that were never held is harmless, so all four are released and their
        // errors ignored.
        for (const unsigned locks : kLockVariants) {
            XUngrabKey(x, static_cast<int>(keycode), xModifiers | locks, root);
        }
        gdk_x11_display_error_trap_pop_ignored(display);
        failRegistration(_window, id, modifiers, virtualKey, kTaken);
    }
    // The grab's state is stored only after every step succeeded, so a failed registration leaves
    // the object unregistered.
    _id = id;
    _modifiers = modifiers;
    _virtualKey = virtualKey;
    _keycode = keycode;
    _xModifiers = xModifiers;
    _registered = true;
    // The filter is added once and stays across re-registrations until unregisterHotKey removes
    // it.
    if (!_filtering) {
        gdk_window_add_filter(gdk_get_default_root_window(), rootFilter, this);
        _filtering = true;
    }
}

// Uses the stored keycode and X modifiers, so it releases exactly the variants that were grabbed.
void X11HotKey::_ungrab() {
    GdkDisplay* display = x11Display();
    if (display == nullptr) {
        return;
    }
    Display* x = gdk_x11_display_get_xdisplay(display);
    gdk_x11_display_error_trap_push(display);
    for (const unsigned locks : kLockVariants) {
        XUngrabKey(x, static_cast<int>(_keycode), _xModifiers | locks, DefaultRootWindow(x));
    }
    XSync(x, False);
    DEBUG_ASSERT(gdk_x11_display_error_trap_pop(display) == 0);
}

void X11HotKey::unregisterHotKey() {
    // The filter goes first, and even when nothing is registered, so no press can reach a hotkey
    // that is being torn down.
    if (_filtering) {
        gdk_window_remove_filter(gdk_get_default_root_window(), rootFilter, this);
        _filtering = false;
    }
    if (!_registered) {
        return;
    }
    _ungrab();
    _registered = false;
}

bool X11HotKey::keyPressed(unsigned keycode, unsigned state) {
    // The counted modifiers must match exactly: with Ctrl+Alt registered, Ctrl+Alt+Shift does not
    // fire.
    if (!_registered || keycode != _keycode || (state & kCountedModifiers) != _xModifiers) {
        return false;
    }
    // The id goes in WPARAM; the configuration's modifiers and virtual key are packed into LPARAM
    // with makeLParam, 16 bits each.
    _loop.postMessage(_window, windows::window::WM_HOTKEY, static_cast<windows::window::WPARAM>(_id),
                      windows::window::makeLParam(static_cast<std::uint16_t>(_modifiers),
                                                  static_cast<std::uint16_t>(_virtualKey)));
    return true;
}

}  // namespace windows::devices::keyboard
