#pragma once

#include <cstddef>
#include <string_view>

#include "platform/html/PageHost.h"
#include "support/interaction/ExceptionReporter.h"
#include "support/interaction/Guarded.h"

/// One entry of a page window's event map: a click or change on an element and the window's handler
/// for it, with the method name that reports name when the handler fails.
template <typename Window>
struct PageEventHandler {
    std::string_view elementId;
    PageWindow::PageEvent event;
    void (Window::*handler)();
    const char* methodName;
};

/// Runs the handler that `map` holds for the event, guarded: a failure is reported and the window stays
/// usable. False when the map has no handler for it.
template <typename Window, std::size_t N>
bool dispatchPageEvent(Window& window, util::interaction::ExceptionReporter& reporter,
                       const PageEventHandler<Window> (&map)[N], std::string_view elementId,
                       PageWindow::PageEvent event) {
    for (const PageEventHandler<Window>& entry : map) {
        if (entry.elementId == elementId && entry.event == event) {
            util::interaction::guarded(reporter, entry.methodName, [&] { (window.*entry.handler)(); });
            return true;
        }
    }
    return false;
}
