#include "support/io/MemoryReadFile.h"

#include <cstring>

#include "support/exceptions/Exceptions.h"

namespace io::filesystem {

MemoryReadFile::MemoryReadFile(Bytes&& bytes)
    : _owned(std::move(bytes)), _data(_owned.data()), _size(_owned.size()) {}

MemoryReadFile::MemoryReadFile(const Bytes& bytes) : _data(bytes.data()), _size(bytes.size()) {}

void MemoryReadFile::read(char* out, std::size_t count) {
    if (count > remaining()) {
        throw exceptions::LoadFileExceptionImpl("Tried to read past the end of the file.");
    }
    if (count != 0) {
        std::memcpy(out, _data + _position, count);
    }
    _position += count;
}

}  // namespace io::filesystem
