/*
 * Reads an open file front to back with pread at a tracked offset, never past the size recorded
 * when it was opened. read needs exactly count bytes, while readUpTo takes whatever is left, up to
 * count; both go through _readFromFile, which loops over short reads and retries on EINTR. Each
 * read failure raises an exception whose text comes from FileErrorText.
 */
#include "platform/file/FileReadFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "support/exceptions/Exceptions.h"

namespace io::filesystem {

FileReadFile::FileReadFile(const FileErrorText& errorText, FileDescriptor file, std::uint64_t size,
                           std::string path)
    : _errorText(errorText), _file(std::move(file)), _size(size), _path(std::move(path)) {}

void FileReadFile::read(char* out, std::size_t count) {
    // A file that shrank while it was read ends early; ENODATA says so better than a stale errno.
    if (count > remaining() || _readFromFile(out, count) != count) {
        _raiseReadFailure(ENODATA);
    }
}

std::size_t FileReadFile::readUpTo(char* out, std::size_t count) {
    // Clamped to what remains: with 10 bytes left and count 4096, at most 10 bytes are read.
    return _readFromFile(out, static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining())));
}

std::size_t FileReadFile::_readFromFile(char* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(_file.get(), out + done, count - done, static_cast<off_t>(_position + done));
        // A read interrupted by a signal moved no data, so the same offset is tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            _raiseReadFailure(errno);
        }
        // pread returns 0 at the end of the file, for example once the file has shrunk, which ends
        // the loop with fewer bytes.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    // The offset moves only by what actually arrived, so later reads go on from there.
    _position += done;
    return done;
}

void FileReadFile::_raiseReadFailure(int errorCode) const {
    // EWOULDBLOCK gets its own exception type so that callers can tell a locked file from other
    // failures.
    if (errorCode == EWOULDBLOCK) {  // a mandatory lock (old kernels), as LoadFileImpl::load tells it
        throw exceptions::LoadFileLockedViolationException(_errorText.compose(
            "A file lock violation occurred when trying to load the file.", _path, errorCode));
    }
    throw exceptions::LoadFileExceptionImpl(
        _errorText.compose("An error occurred while trying to load the file.", _path, errorCode));
}

}  // namespace io::filesystem
