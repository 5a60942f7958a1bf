/*
 * Reads fields in order from a byte buffer it owns, moving one cursor, `_position`, forward. Each
 * read checks the bounds first and throws DatabaseReaderException with that operation's text if
 * the field does not fit. The cursor advances only after a successful read, so a failed read
 * leaves it where it was. Integers are 4 little-endian bytes, and strings are a 4-byte length
 * followed by the body.
 */
#include "support/database/DatabaseReader.h"

#include <utility>

#include "support/exceptions/Exceptions.h"
#include "support/io/LittleEndian.h"

namespace util::database {

DatabaseReader::DatabaseReader(io::filesystem::Bytes bytes) : _bytes(std::move(bytes)) {}

// 64-bit arithmetic: a length near 4 GB must not wrap around the position.
void DatabaseReader::_require(std::uint64_t length, const char* text) const {
    if (static_cast<std::uint64_t>(_position) + length > static_cast<std::uint64_t>(_bytes.size())) {
        throw exceptions::DatabaseReaderException(text);
    }
}

std::uint32_t DatabaseReader::_readUint32() {
    _require(4, kPrimitiveText);
    const auto value = io::loadLittleEndian<std::uint32_t>(_bytes.data() + _position);
    // Advancing after the load means a throw from _require leaves the cursor where it was.
    _position += 4;
    return value;
}

void DatabaseReader::getNextPrimitive(std::int32_t& value) {
    // The unsigned value is reinterpreted: bytes FF FF FF FF give 0xFFFFFFFF, which becomes -1.
    value = static_cast<std::int32_t>(_readUint32());
}

void DatabaseReader::getNextPrimitive(std::uint32_t& value) {
    value = _readUint32();
}

void DatabaseReader::getNextPrimitive(std::uint8_t& value) {
    _require(1, kPrimitiveText);
    value = static_cast<std::uint8_t>(_bytes[_position]);
    ++_position;
}

std::string DatabaseReader::getNextString() {
    // _readUint32 has already moved past the length before the body is checked, so the start is
    // kept in order to rewind.
    const std::size_t start = _position;
    const std::uint32_t length = _readUint32();
    if (static_cast<std::uint64_t>(_position) + length > _bytes.size()) {
        // Rewinding to before the length makes a failed string read consume nothing, the same as
        // the other reads.
        _position = start;
        throw exceptions::DatabaseReaderException(kStringText);
    }
    std::string text(_bytes.data() + _position, length);
    _position += length;
    return text;
}

void DatabaseReader::getNextCharStream(io::filesystem::Bytes& out, std::uint32_t length) {
    // The check comes before `assign`, so `out` is left untouched when the length is too large.
    _require(length, kCharStreamText);
    out.assign(_bytes.begin() + static_cast<std::ptrdiff_t>(_position),
               _bytes.begin() + static_cast<std::ptrdiff_t>(_position + length));
    _position += length;
}

}  // namespace util::database
