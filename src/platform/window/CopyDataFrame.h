#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/window/DeliveryProtocol.h"
#include "platform/window/Messages.h"

namespace windows::window {

/// The byte layout of a WM_COPYDATA delivery on the application's socket, under the name the window
/// layer uses: the delivery protocol's frame (DeliveryProtocol.h), whose i64 answer is the window
/// procedure's LRESULT.
using CopyDataFrame = delivery::Frame;
static_assert(std::is_same_v<LRESULT, std::int64_t>, "the frame's answer carries an LRESULT unchanged");

}  // namespace windows::window
