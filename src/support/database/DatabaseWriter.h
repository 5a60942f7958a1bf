#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/io/Bytes.h"

namespace util::database {

/// Appends the little-endian byte records that DatabaseReader reads to a byte vector that the caller
/// owns and that must outlive the writer. Lengths are written as int32. Single-threaded.
class DatabaseWriter {
  public:
    explicit DatabaseWriter(io::filesystem::Bytes& out) : _out(out) {}

    void putPrimitive(std::int32_t value);
    void putPrimitive(std::uint32_t value);
    void putPrimitive(std::uint8_t value);

    /// int32 length, then the bytes; no terminator, no conversion.
    void putString(std::string_view text);

    /// int32 length, then the raw bytes.
    void putCharStream(const char* data, std::size_t length);
    void putCharStream(const io::filesystem::Bytes& bytes) { putCharStream(bytes.data(), bytes.size()); }

  private:
    io::filesystem::Bytes& _out;
};

}  // namespace util::database
