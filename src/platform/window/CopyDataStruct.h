#pragma once

#include <cstdint>

namespace windows::window {

/// The record that WM_COPYDATA's lParam points at, as Win32's COPYDATASTRUCT: the payload's kind, its
/// length and the bytes. The record and the bytes belong to the sender and are valid only during the
/// window procedure's call; a procedure that keeps the payload copies it.
struct CopyDataStruct {
    std::uint64_t dwData = 0;
    std::uint32_t cbData = 0;
    const void* lpData = nullptr;
};

}  // namespace windows::window
