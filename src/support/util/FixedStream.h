/*
 * A fixed-capacity text builder. Each append copies at most room() characters into the array and
 * writes a NUL after them, so str() is always terminated and size() never exceeds SIZE. Numbers
 * and pointers are formatted by snprintf into a local buffer and then appended like text, so they
 * are cut the same way. setPosition and clear only move the write position back.
 */
#pragma once

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "support/debug/Assertion.h"

namespace util {

/// A text builder over a buffer of fixed capacity SIZE plus a terminating NUL. Appending cuts what
/// does not fit, so building a message never fails and never allocates. Exception and error texts use
/// SIZE 4096; short texts 1024, 512 or 128.
template <std::size_t SIZE>
class FixedStream {
  public:
    FixedStream() { clear(); }

    void clear() {
        _pos = 0;
        _buf[0] = '\0';
        // The last cell is the NUL that stays in place once the text fills all SIZE characters.
        _buf[SIZE] = '\0';
    }

    FixedStream& operator<<(std::string_view text) {
        // Clips to what is left: with SIZE 4096, a 5000-character text keeps its first 4096
        // characters and leaves room() at 0.
        const std::size_t count = text.size() < room() ? text.size() : room();
        std::memcpy(_buf + _pos, text.data(), count);
        _pos += count;
        // _pos is at most SIZE here, so this write stays inside the SIZE + 1 array.
        _buf[_pos] = '\0';
        _checkInvariants();
        return *this;
    }
    FixedStream& operator<<(const char* text) {
        // A null pointer appends nothing.
        return *this << std::string_view(text != nullptr ? text : "");
    }
    FixedStream& operator<<(const std::string& text) { return *this << std::string_view(text); }
    FixedStream& operator<<(char c) { return *this << std::string_view(&c, 1); }
    FixedStream& operator<<(std::uint32_t n) { return _format("%" PRIu32, n); }
    FixedStream& operator<<(std::int32_t n) { return _format("%" PRId32, n); }
    FixedStream& operator<<(std::uint64_t n) { return _format("%" PRIu64, n); }
    FixedStream& operator<<(std::int64_t n) { return _format("%" PRId64, n); }
    // These forward to the 64-bit overloads, which format the number.
    FixedStream& operator<<(unsigned long long n) { return *this << static_cast<std::uint64_t>(n); }
    FixedStream& operator<<(long long n) { return *this << static_cast<std::int64_t>(n); }
    FixedStream& operator<<(const void* pointer) { return _format("%p", pointer); }
    template <std::size_t OTHER>
    FixedStream& operator<<(const FixedStream<OTHER>& other) {
        // The other stream's text is cut to this stream's room like any other text.
        return *this << other.view();
    }

    const char* str() const { return _buf; }
    std::string_view view() const { return {_buf, _pos}; }
    std::string string() const { return {_buf, _pos}; }
    std::size_t size() const { return _pos; }
    std::size_t room() const { return SIZE - _pos; }

    /// Moves the write position back, cutting the text there.
    void setPosition(std::size_t pos) {
        DEBUG_ASSERT(pos <= SIZE);
        // When the assertion does not stop the program, an out-of-range position is ignored.
        if (pos > SIZE) {
            return;
        }
        // A position at or past the end of the text changes nothing; this never lengthens the
        // text.
        if (pos < _pos) {
            _pos = pos;
            _buf[_pos] = '\0';
        }
    }

  private:
    template <typename T>
    FixedStream& _format(const char* format, T value) {
        // 32 characters hold any 64-bit number in decimal, with its sign.
        char number[32];
        const int length = std::snprintf(number, sizeof number, format, value);
        // A negative snprintf result means an error, and then nothing is appended.
        return *this << std::string_view(number, length > 0 ? static_cast<std::size_t>(length) : 0);
    }

    void _checkInvariants() const {
        DEBUG_ASSERT(!_buf[_pos]);
        DEBUG_ASSERT(!_buf[SIZE]);
        DEBUG_ASSERT(_pos <= SIZE);
    }

    // SIZE characters plus one for the terminating NUL.
    char _buf[SIZE + 1];
    std::size_t _pos = 0;
};

}  // namespace util
