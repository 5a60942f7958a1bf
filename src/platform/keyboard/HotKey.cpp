#include "platform/keyboard/HotKey.h"

namespace windows::devices::keyboard {

HotKey::~HotKey() = default;

}  // namespace windows::devices::keyboard
