#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "support/debug/Assertion.h"
#include "support/util/FixedStream.h"

namespace util {

/// A text builder that never cuts: it starts in an inline buffer of INLINE_SIZE characters plus the
/// terminating NUL (the program uses 4096, 2048 and 256) and moves to the heap once a text no longer
/// fits. Each move makes room for twice the old capacity plus twice the appended length plus 2, so a
/// text built by many small appends is copied only a few times. Not shared between threads.
template <std::size_t INLINE_SIZE>
class StringStream {
  public:
    StringStream() { clear(); }
    StringStream(const StringStream& other) : StringStream() { *this << other.view(); }
    StringStream(StringStream&& other) noexcept : StringStream() { _take(other); }
    StringStream& operator=(const StringStream& other) {
        if (this != &other) {
            clear();
            *this << other.view();
        }
        return *this;
    }
    StringStream& operator=(StringStream&& other) noexcept {
        if (this != &other) {
            _heap.reset();
            _take(other);
        }
        return *this;
    }
    ~StringStream() = default;

    /// Empties the text; a heap buffer is kept for the next text.
    void clear() {
        _pos = 0;
        _buf[0] = '\0';
    }

    StringStream& operator<<(std::string_view text) {
        // The text may lie in this stream's own buffer (stream << stream): the old buffer lives until
        // the text has been copied.
        std::unique_ptr<char[]> released;
        if (text.size() > room()) {
            released = _grow(text.size());
        }
        std::memcpy(_buf + _pos, text.data(), text.size());
        _pos += text.size();
        _buf[_pos] = '\0';
        _checkInvariants();
        return *this;
    }
    StringStream& operator<<(const char* text) {
        return *this << std::string_view(text != nullptr ? text : "");
    }
    StringStream& operator<<(const std::string& text) { return *this << std::string_view(text); }
    StringStream& operator<<(char c) { return *this << std::string_view(&c, 1); }
    StringStream& operator<<(std::uint32_t n) { return _number(n); }
    StringStream& operator<<(std::int32_t n) { return _number(n); }
    StringStream& operator<<(std::uint64_t n) { return _number(n); }
    StringStream& operator<<(std::int64_t n) { return _number(n); }
    StringStream& operator<<(unsigned long long n) { return _number(n); }
    StringStream& operator<<(long long n) { return _number(n); }
    StringStream& operator<<(const void* pointer) {
        char text[32];
        const int length = std::snprintf(text, sizeof text, "%p", pointer);
        return *this << std::string_view(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    template <std::size_t OTHER>
    StringStream& operator<<(const StringStream<OTHER>& other) {
        return *this << other.view();
    }
    template <std::size_t OTHER>
    StringStream& operator<<(const FixedStream<OTHER>& other) {
        return *this << other.view();
    }

    const char* str() const { return _buf; }
    std::string_view view() const { return {_buf, _pos}; }
    std::string string() const { return {_buf, _pos}; }
    std::size_t size() const { return _pos; }
    /// Characters the current buffer holds, the NUL not counted.
    std::size_t capacity() const { return _bufSize - 1; }
    /// Characters that still fit before the next move.
    std::size_t room() const { return capacity() - _pos; }
    bool onHeap() const { return _heap != nullptr; }

    /// Moves the write position back, cutting the text there; a position past the text changes nothing.
    void setPosition(std::size_t pos) {
        DEBUG_ASSERT(pos < _bufSize);
        if (pos < _pos) {
            _pos = pos;
            _buf[_pos] = '\0';
        }
    }

  private:
    template <typename T>
    StringStream& _number(T value) {
        char text[24];
        const auto result = std::to_chars(text, text + sizeof text, value);
        return *this << std::string_view(text, static_cast<std::size_t>(result.ptr - text));
    }

    /// Moves the text to a larger heap buffer; returns the old heap buffer, if any, for the caller to
    /// release.
    [[nodiscard]] std::unique_ptr<char[]> _grow(std::size_t appended) {
        const std::size_t old = capacity();
        constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
        if (appended > (kMax - 3) / 2 - old) {
            throw std::length_error("StringStream: text too long");
        }
        const std::size_t newCapacity = 2 * old + 2 * appended + 2;
        auto newBuffer = std::make_unique<char[]>(newCapacity + 1);
        std::memcpy(newBuffer.get(), _buf, _pos + 1);
        DEBUG_ASSERT(!newBuffer[_pos]);
        std::unique_ptr<char[]> released = std::exchange(_heap, std::move(newBuffer));
        _buf = _heap.get();
        _bufSize = newCapacity + 1;
        return released;
    }

    void _take(StringStream& other) noexcept {
        if (other._heap != nullptr) {
            _heap = std::move(other._heap);
            _buf = _heap.get();
            _bufSize = other._bufSize;
            _pos = other._pos;
            other._buf = other._inline;
            other._bufSize = INLINE_SIZE + 1;
        } else {
            _buf = _inline;
            _bufSize = INLINE_SIZE + 1;
            std::memcpy(_inline, other._inline, other._pos + 1);
            _pos = other._pos;
        }
        other.clear();
    }

    void _checkInvariants() const {
        DEBUG_ASSERT(!_buf[_pos]);
        DEBUG_ASSERT(_pos < _bufSize);
    }

    char _inline[INLINE_SIZE + 1];
    std::unique_ptr<char[]> _heap;
    char* _buf = _inline;
    std::size_t _bufSize = INLINE_SIZE + 1;
    std::size_t _pos = 0;
};

}  // namespace util
