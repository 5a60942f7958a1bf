#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/io/Bytes.h"
#include "support/io/ReadFile.h"

namespace brindle::classifier {

/// Reads training data as it comes: the fields of util::database::DatabaseReader, with the same checks
/// and texts, straight from a file read in pieces or from the caller's bytes in place, never from a copy
/// of the whole (the training data is the largest thing the program holds: a copy beside the lanes
/// being built would double the peak memory of loading). The source must outlive the reader.
/// Single-threaded.
class TrainingDataReader {
  public:
    explicit TrainingDataReader(io::filesystem::ReadFile& source) : _source(source) {}

    void getNextPrimitive(std::int32_t& value) { value = static_cast<std::int32_t>(_readUint32()); }
    void getNextPrimitive(std::uint32_t& value) { value = _readUint32(); }
    std::string getNextString();
    /// `out` gets exactly the next `length` bytes (read straight into it).
    void getNextCharStream(io::filesystem::Bytes& out, std::uint32_t length);
    bool isAtEnd() const { return _source.remaining() == 0; }

  private:
    void _require(std::uint64_t length, const char* text) const;
    std::uint32_t _readUint32();

    io::filesystem::ReadFile& _source;
};

}  // namespace brindle::classifier
