#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/io/Bytes.h"

namespace util::database {

/// Reads the little-endian byte records of the program's binary files (training data, Training Arena
/// history, e-mail program list, old training) from a copy of their bytes.
///
/// Every read checks that the field fits in what is left; a field that runs past the end raises
/// exceptions::DatabaseReaderException naming the operation, and leaves the position unchanged. What a
/// corrupt file means is decided by the file's owner. Single-threaded; the reader owns its bytes.
class DatabaseReader {
  public:
    static constexpr const char* kPrimitiveText =
        "The database is corrupt, the size of a member exceeds the database size. Method getNextPrimitive.";
    static constexpr const char* kStringText =
        "The database is corrupt, the size of a member exceeds the database size. Method getNextString.";
    static constexpr const char* kCharStreamText =
        "The database is corrupt, the size of a member exceeds the database size. Method getNextCharStream.";

    explicit DatabaseReader(io::filesystem::Bytes bytes);

    /// A 4-byte little-endian integer (two's complement for the signed form).
    void getNextPrimitive(std::int32_t& value);
    void getNextPrimitive(std::uint32_t& value);
    /// One byte.
    void getNextPrimitive(std::uint8_t& value);

    /// A string: int32 length (taken as unsigned, so a negative length is too long), then its bytes.
    std::string getNextString();

    /// `length` raw bytes into `out` (resized to `length`); the caller has read the length itself.
    void getNextCharStream(io::filesystem::Bytes& out, std::uint32_t length);

    bool isAtEnd() const { return _position == _bytes.size(); }

    /// Bytes not read yet.
    std::size_t remaining() const { return _bytes.size() - _position; }

  private:
    void _require(std::uint64_t length, const char* text) const;
    std::uint32_t _readUint32();

    io::filesystem::Bytes _bytes;
    std::size_t _position = 0;
};

}  // namespace util::database
