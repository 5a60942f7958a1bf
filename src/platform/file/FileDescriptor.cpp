#include "platform/file/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

namespace io::filesystem {

FileDescriptor::~FileDescriptor() {
    close();
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        _fd = other._fd;
        other._fd = -1;
    }
    return *this;
}

int FileDescriptor::close() noexcept {
    if (_fd < 0) {
        return 0;
    }
    const int result = ::close(_fd);
    _fd = -1;
    // Linux releases the descriptor even when close fails, so it is never retried.
    return result == 0 || errno == EINTR ? 0 : errno;
}

}  // namespace io::filesystem
