#include "classifier/TrainingDataReader.h"

#include "support/database/DatabaseReader.h"
#include "support/exceptions/Exceptions.h"
#include "support/io/LittleEndian.h"

namespace brindle::classifier {

using util::database::DatabaseReader;

// 64-bit arithmetic: a length near 4 GB must not wrap around the position.
void TrainingDataReader::_require(std::uint64_t length, const char* text) const {
    if (static_cast<std::uint64_t>(_position) + length > static_cast<std::uint64_t>(_size)) {
        throw exceptions::DatabaseReaderException(text);
    }
}

std::uint32_t TrainingDataReader::_readUint32() {
    _require(4, DatabaseReader::kPrimitiveText);
    const auto value = io::loadLittleEndian<std::uint32_t>(_data + _position);
    _position += 4;
    return value;
}

std::string TrainingDataReader::getNextString() {
    const std::size_t start = _position;
    const std::uint32_t length = _readUint32();
    if (static_cast<std::uint64_t>(_position) + length > _size) {
        _position = start;
        throw exceptions::DatabaseReaderException(DatabaseReader::kStringText);
    }
    std::string text(_data + _position, length);
    _position += length;
    return text;
}

void TrainingDataReader::getNextCharStream(io::filesystem::Bytes& out, std::uint32_t length) {
    _require(length, DatabaseReader::kCharStreamText);
    out.assign(_data + _position, _data + _position + length);
    _position += length;
}

}  // namespace brindle::classifier
