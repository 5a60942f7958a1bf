#pragma once

// The window-message vocabulary of the event layer: the Win32 types and message numbers that the
// program's window procedures use, with their Windows values so that code written against them reads
// (and numbers) as it does on Windows.

#include <cstdint>

namespace windows::window {

/// A window handle: (process id << 20) | a per-process counter, so that a handle names one window on
/// the whole machine, not only in its process. 0 is no window.
using WindowHandle = std::uint64_t;
/// Bits of a window handle below the process id.
constexpr int kWindowHandleCounterBits = 20;
/// The process that a window handle belongs to.
constexpr std::uint64_t processOfWindow(WindowHandle handle) {
    return handle >> kWindowHandleCounterBits;
}
using MessageId = std::uint32_t;
using WPARAM = std::uint64_t;
using LPARAM = std::int64_t;
using LRESULT = std::int64_t;
/// A timer's identifier, chosen by the window that sets it.
using TimerId = std::uint64_t;

constexpr MessageId WM_NULL = 0x0000;
constexpr MessageId WM_CREATE = 0x0001;
constexpr MessageId WM_DESTROY = 0x0002;
constexpr MessageId WM_CLOSE = 0x0010;
constexpr MessageId WM_QUERYENDSESSION = 0x0011;
constexpr MessageId WM_ENDSESSION = 0x0016;
constexpr MessageId WM_SHOWWINDOW = 0x0018;
constexpr MessageId WM_WINDOWPOSCHANGING = 0x0046;
constexpr MessageId WM_COPYDATA = 0x004A;
constexpr MessageId WM_NCDESTROY = 0x0082;
constexpr MessageId WM_KEYDOWN = 0x0100;
constexpr MessageId WM_KEYUP = 0x0101;
constexpr MessageId WM_SYSKEYDOWN = 0x0104;
constexpr MessageId WM_SYSKEYUP = 0x0105;
constexpr MessageId WM_INITDIALOG = 0x0110;
constexpr MessageId WM_COMMAND = 0x0111;
constexpr MessageId WM_TIMER = 0x0113;
constexpr MessageId WM_LBUTTONUP = 0x0202;
constexpr MessageId WM_RBUTTONDOWN = 0x0204;
constexpr MessageId WM_RBUTTONUP = 0x0205;
constexpr MessageId WM_RBUTTONDBLCLK = 0x0206;
constexpr MessageId WM_PARENTNOTIFY = 0x0210;
constexpr MessageId WM_HOTKEY = 0x0312;
/// First message number free for a window class's own messages.
constexpr MessageId WM_USER = 0x0400;
/// First message number free for the application's own messages (the tray callback is 0x8001).
constexpr MessageId WM_APP = 0x8000;
/// RegisterWindowMessage hands out numbers from this range.
constexpr MessageId kFirstRegisteredMessage = 0xC000;
constexpr MessageId kLastRegisteredMessage = 0xFFFF;

/// lParam flag of WM_QUERYENDSESSION / WM_ENDSESSION: the application is asked to close (the session
/// goes on). Termination signals arrive with it.
constexpr LPARAM ENDSESSION_CLOSEAPP = 0x00000001;
constexpr LPARAM ENDSESSION_LOGOFF = 0x80000000;

/// Modal results of the standard buttons.
constexpr LRESULT IDOK = 1;
constexpr LRESULT IDCANCEL = 2;

constexpr std::uint16_t loWord(std::uint64_t value) {
    return static_cast<std::uint16_t>(value & 0xFFFF);
}
constexpr std::uint16_t hiWord(std::uint64_t value) {
    return static_cast<std::uint16_t>((value >> 16) & 0xFFFF);
}
/// The lParam of WM_HOTKEY: modifiers in the low word, virtual key in the high word.
constexpr LPARAM makeLParam(std::uint16_t low, std::uint16_t high) {
    return static_cast<LPARAM>(static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16));
}

}  // namespace windows::window
