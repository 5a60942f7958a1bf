/*
 * Defines the out-of-line virtual destructor of the abstract tray interface.
 */
#include "platform/statusarea/StatusArea.h"

namespace windows::window {

StatusArea::~StatusArea() = default;

}  // namespace windows::window
