#include "platform/keyboard/HeadlessHotKey.h"

#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace windows::devices::keyboard {

void HeadlessHotKey::registerHotKey(windows::window::WindowHandle window, std::int32_t id,
                                    std::uint32_t modifiers, std::uint32_t virtualKey) {
    util::FixedStream<4096> text;
    text << kRegisterFailed << "hWnd: " << window << "\n"
         << "id: " << id << "\n"
         << "fsModifiers: " << modifiers << "\n"
         << "vk: " << virtualKey << "\n"
         << kNoDesktop;
    throw exceptions::HotKeyException(text.view());
}

}  // namespace windows::devices::keyboard
