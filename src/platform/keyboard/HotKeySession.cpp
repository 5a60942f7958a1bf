#include "platform/keyboard/HotKeySession.h"

#include <cstdlib>

namespace windows::devices::keyboard {
namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

HotKeySession::Kind HotKeySession::choose(std::string_view waylandDisplay, std::string_view sessionType,
                                          std::string_view display) {
    // Programs of a Wayland session may reach an X server (Xwayland), but its grabs see only the keys
    // that go to X11 windows: they would seem to work and then never fire.
    if (!waylandDisplay.empty() || sessionType == "wayland" || display.empty()) {
        return Kind::kPortal;
    }
    return Kind::kX11;
}

HotKeySession::Kind HotKeySession::fromEnvironment() {
    return choose(environment("WAYLAND_DISPLAY"), environment("XDG_SESSION_TYPE"), environment("DISPLAY"));
}

}  // namespace windows::devices::keyboard
