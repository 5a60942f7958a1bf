/*
 * Opens GTK's display at most once per process and remembers whether that worked.
 */
#include "platform/window/DesktopDisplay.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace windows::window {

bool DesktopDisplay::open() {
    static const bool opened = [] {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // With both variables unset or empty, gtk_init_check is never called and every answer is
        // false.
        if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
            return false;
        }
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return opened;
}

}  // namespace windows::window
