#include "platform/file/FileReadFile.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file/LoadFileImpl.h"

namespace io::filesystem {

FileReadFile::FileReadFile(const LoadFileImpl& loader, FileDescriptor file, std::uint64_t size,
                           std::string path)
    : _loader(loader), _file(std::move(file)), _size(size), _path(std::move(path)) {}

void FileReadFile::read(char* out, std::size_t count) {
    if (count > remaining()) {
        _loader._raiseReadFailure(ENODATA, _path);
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(_file.get(), out + done, count - done, static_cast<off_t>(_position + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            _loader._raiseReadFailure(got < 0 ? errno : ENODATA, _path);
        }
        done += static_cast<std::size_t>(got);
    }
    _position += count;
}

}  // namespace io::filesystem
