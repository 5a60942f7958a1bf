/*
 * Implements the tray icon for a session with no tray host. It only keeps its window and icon
 * settings, and each add builds an error text naming them and throws it.
 */
#include "platform/statusarea/HeadlessStatusArea.h"

#include <utility>

#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace windows::window {

HeadlessStatusArea::HeadlessStatusArea(std::int32_t iconId, std::uint32_t callbackMessage,
                                       std::string tooltip)
    : _iconId(iconId), _callbackMessage(callbackMessage), _tooltip(std::move(tooltip)) {}

void HeadlessStatusArea::attach(WindowHandle window) {
    // Attach is allowed once, with a real handle.
    DEBUG_ASSERT(_window == 0);
    DEBUG_ASSERT(window != 0);
    _window = window;
}

void HeadlessStatusArea::add() {
    // Without attach, the text names window 0.
    util::FixedStream<4096> text;
    text << kAddFailed << "Window: " << _window << ".\n"
         << "iconId: " << _iconId << ".\n"
         << "message: " << _callbackMessage << ".\n"
         << kNoTrayHost;
    throw exceptions::StatusAreaException(text.view());
}

}  // namespace windows::window
