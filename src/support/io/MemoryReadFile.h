#pragma once

#include <cstddef>
#include <cstdint>

#include "support/io/Bytes.h"
#include "support/io/ReadFile.h"

namespace io::filesystem {

/// Bytes in memory read as a file: its own copy, or a view of the caller's bytes (which must then outlive
/// it). Bytes in memory never change, so both reads give the same bytes. Single-threaded.
class MemoryReadFile : public ReadFile {
  public:
    /// Keeps the bytes.
    explicit MemoryReadFile(Bytes&& bytes);
    /// Reads the caller's bytes in place.
    explicit MemoryReadFile(const Bytes& bytes);

    std::uint64_t remaining() const override { return _size - _position; }
    /// Raises LoadFileExceptionImpl when fewer than `count` bytes remain.
    void read(char* out, std::size_t count) override;
    std::size_t readUpTo(char* out, std::size_t count) override;

  private:
    Bytes _owned;
    const char* _data;
    std::size_t _size;
    std::size_t _position = 0;
};

}  // namespace io::filesystem
