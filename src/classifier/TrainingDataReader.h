#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/io/Bytes.h"

namespace brindle::classifier {

/// Reads training data in place: the fields of util::database::DatabaseReader, with the same checks and
/// texts, over the caller's bytes instead of a copy of them (the training data is the largest thing the
/// program holds, and a copy would be a third of its peak memory while it loads). The bytes must outlive
/// the reader. Single-threaded.
class TrainingDataReader {
  public:
    explicit TrainingDataReader(const io::filesystem::Bytes& bytes)
        : _data(bytes.data()), _size(bytes.size()) {}

    void getNextPrimitive(std::int32_t& value) { value = static_cast<std::int32_t>(_readUint32()); }
    void getNextPrimitive(std::uint32_t& value) { value = _readUint32(); }
    std::string getNextString();
    void getNextCharStream(io::filesystem::Bytes& out, std::uint32_t length);
    bool isAtEnd() const { return _position == _size; }

  private:
    void _require(std::uint64_t length, const char* text) const;
    std::uint32_t _readUint32();

    const char* _data;
    std::size_t _size;
    std::size_t _position = 0;
};

}  // namespace brindle::classifier
