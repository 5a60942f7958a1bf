/*
 * Serves reads from a byte range in memory by advancing a position; read insists on the full
 * count, while readUpTo clamps it to what is left.
 */
#include "support/io/MemoryReadFile.h"

#include <algorithm>
#include <cstring>

#include "support/exceptions/Exceptions.h"

namespace io::filesystem {

// _owned is declared before _data, so the pointer is taken from the moved-in vector, not from the
// emptied argument.
MemoryReadFile::MemoryReadFile(Bytes&& bytes)
    : _owned(std::move(bytes)), _data(_owned.data()), _size(_owned.size()) {}

MemoryReadFile::MemoryReadFile(const Bytes& bytes) : _data(bytes.data()), _size(bytes.size()) {}

void MemoryReadFile::read(char* out, std::size_t count) {
    if (count > remaining()) {
        throw exceptions::LoadFileExceptionImpl("Tried to read past the end of the file.");
    }
    readUpTo(out, count);
}

std::size_t MemoryReadFile::readUpTo(char* out, std::size_t count) {
    // Clamps the count to the bytes left: with 6 bytes and position 4, a request for 8 copies 2.
    count = std::min(count, _size - _position);
    if (count != 0) {
        std::memcpy(out, _data + _position, count);
    }
    _position += count;
    return count;
}

}  // namespace io::filesystem
