#pragma once

// Fixed-width little-endian integers, the byte order of every binary layout of this program (training
// data, history, the program list, the delivery frame) whatever the host's own order. Header-only and
// standard C++ only: the interceptor library shares it without linking anything of the application.

#include <cstddef>
#include <type_traits>

namespace io {

/// Writes `value` as sizeof(T) bytes, least significant first. Byte is char or unsigned char.
template <typename T, typename Byte>
constexpr void storeLittleEndian(Byte* out, T value) {
    static_assert(std::is_integral_v<T> && sizeof(Byte) == 1);
    using Unsigned = std::make_unsigned_t<T>;
    auto bits = static_cast<Unsigned>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<Byte>(bits & 0xFFu);
        bits = static_cast<Unsigned>(bits >> 8);
    }
}

/// Reads sizeof(T) bytes, least significant first; the inverse of storeLittleEndian. Signed types take
/// the two's complement value of the bytes.
template <typename T, typename Byte>
constexpr T loadLittleEndian(const Byte* in) {
    static_assert(std::is_integral_v<T> && sizeof(Byte) == 1);
    using Unsigned = std::make_unsigned_t<T>;
    Unsigned bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
        bits = static_cast<Unsigned>(bits << 8 | static_cast<unsigned char>(in[i]));
    }
    return static_cast<T>(bits);
}

/// Appends `value` as sizeof(T) little-endian bytes to a container of bytes (std::string,
/// std::vector<char>, ...).
template <typename T, typename Container>
void appendLittleEndian(Container& out, T value) {
    typename Container::value_type bytes[sizeof(T)];
    storeLittleEndian(bytes, value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

}  // namespace io
