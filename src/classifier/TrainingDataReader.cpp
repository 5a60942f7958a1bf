/*
 * Reads length-checked fields from a ReadFile. Every read is first checked against the bytes
 * remaining. When too few are left, it raises a DatabaseReaderException with DatabaseReader's own
 * text.
 */
#include "classifier/TrainingDataReader.h"

#include "support/database/DatabaseReader.h"
#include "support/exceptions/Exceptions.h"
#include "support/io/LittleEndian.h"

namespace brindle::classifier {

using util::database::DatabaseReader;

// 64-bit arithmetic: a length near 4 GB must not wrap around.
void TrainingDataReader::_require(std::uint64_t length, const char* text) const {
    if (length > _source.remaining()) {
        throw exceptions::DatabaseReaderException(text);
    }
}

std::uint32_t TrainingDataReader::_readUint32() {
    _require(4, DatabaseReader::kPrimitiveText);
    char bytes[4];
    _source.read(bytes, sizeof bytes);
    return io::loadLittleEndian<std::uint32_t>(bytes);
}

std::string TrainingDataReader::getNextString() {
    const std::uint32_t length = _readUint32();
    // The length is checked before the string is allocated, so a corrupt length near 4 GB throws
    // instead of allocating.
    _require(length, DatabaseReader::kStringText);
    std::string text(length, '\0');
    _source.read(text.data(), length);
    return text;
}

void TrainingDataReader::getNextCharStream(io::filesystem::Bytes& out, std::uint32_t length) {
    _require(length, DatabaseReader::kCharStreamText);
    out.resize(length);
    _source.read(out.data(), length);
}

}  // namespace brindle::classifier
