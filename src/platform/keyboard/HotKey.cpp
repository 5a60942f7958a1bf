/*
 * Gives HotKey its out-of-line destructor and the one failure path its implementations share.
 */
#include "platform/keyboard/HotKey.h"

#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace windows::devices::keyboard {

HotKey::~HotKey() = default;

void HotKey::failRegistration(windows::window::WindowHandle window, std::int32_t id, std::uint32_t modifiers,
                              std::uint32_t virtualKey, std::string_view reason) {
    util::FixedStream<4096> text;
    // Each value goes on its own line after kRegisterFailed. Window 42, id 1, Control|Alt (3) and
    // 'Y' (89) give "hWnd: 42", "id: 1", "fsModifiers: 3" and "vk: 89", then the reason with no
    // line end.
    text << kRegisterFailed << "hWnd: " << window << "\n"
         << "id: " << id << "\n"
         << "fsModifiers: " << modifiers << "\n"
         << "vk: " << virtualKey << "\n"
         << reason;
    throw exceptions::HotKeyException(text.view());
}

}  // namespace windows::devices::keyboard
