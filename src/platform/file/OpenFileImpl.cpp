#include "platform/file/OpenFileImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file/FileDescriptor.h"
#include "support/exceptions/Exceptions.h"

namespace io::filesystem {
namespace {

constexpr const char* kOpenFailed = "An error occurred when trying to open the file for reading.";
constexpr const char* kReadFailed = "An error occurred while trying to load the file.";

class Opened : public OpenedFile {
  public:
    Opened(FileDescriptor file, std::uint64_t size, std::string path, const FileErrorText& errorText)
        : _file(std::move(file)), _size(size), _path(std::move(path)), _errorText(errorText) {}

    std::uint64_t size() const override { return _size; }

    std::size_t read(char* into, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::read(_file.get(), into + done, count - done);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw exceptions::LoadFileExceptionImpl(_errorText.compose(kReadFailed, _path, errno));
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

  private:
    FileDescriptor _file;
    std::uint64_t _size;
    std::string _path;
    const FileErrorText& _errorText;
};

}  // namespace

OpenFileImpl::OpenFileImpl() : _errorText(_processDirectory) {}

std::unique_ptr<OpenedFile> OpenFileImpl::open(const std::string& path) {
    if (path.empty()) {
        throw exceptions::LoadFileExceptionImpl("Cannot load file. No filename specified.");
    }
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) {
        const int code = errno;
        if (code == EWOULDBLOCK) {
            throw exceptions::LoadFileLockedViolationException(_errorText.compose(
                "A file lock violation occurred when trying to open the file for reading.", path, code));
        }
        throw exceptions::LoadFileExceptionImpl(_errorText.compose(kOpenFailed, path, code));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw exceptions::LoadFileExceptionImpl(_errorText.compose(kOpenFailed, path, errno));
    }
    if (S_ISDIR(status.st_mode)) {
        throw exceptions::LoadFileExceptionImpl(_errorText.compose(kOpenFailed, path, EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        throw exceptions::LoadFileExceptionImpl(_errorText.compose(kOpenFailed, path, ENODEV));
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<Opened>(std::move(file), static_cast<std::uint64_t>(status.st_size), path,
                                    _errorText);
}

}  // namespace io::filesystem
