/*
 * Opens a path for reading in pieces: a read-only, non-blocking open, then fstat on the open
 * descriptor to refuse folders and anything but a regular file, then a sequential read-ahead hint.
 * The descriptor, the size seen at that moment and the path go to FileReadFile, which also keeps a
 * reference to this object's FileErrorText for its own failures.
 */
#include "platform/file/OpenFileImpl.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/file/FileDescriptor.h"
#include "platform/file/FileReadFile.h"
#include "support/exceptions/Exceptions.h"

namespace io::filesystem {
namespace {

constexpr const char* kOpenFailed = "An error occurred when trying to open the file for reading.";

}  // namespace

// _processDirectory is declared before _errorText, so it is already built when _errorText is bound
// to it; swapping the two members would bind the text to an object not yet constructed.
OpenFileImpl::OpenFileImpl() : _errorText(_processDirectory) {}

OpenFileImpl::OpenFileImpl(windows::file::CurrentDirectory& currentDirectory)
    : _errorText(currentDirectory) {}

std::unique_ptr<ReadFile> OpenFileImpl::open(const std::string& path) {
    if (path.empty()) {
        throw exceptions::LoadFileExceptionImpl("Cannot load file. No filename specified.");
    }
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) {
        const int code = errno;
        // Under O_NONBLOCK an open that would have to wait reports EWOULDBLOCK, and only that code
        // gets the lock-violation exception type.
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
    // A folder opens read-only without error, so only the fstat result can refuse it.
    if (S_ISDIR(status.st_mode)) {
        throw exceptions::LoadFileExceptionImpl(_errorText.compose(kOpenFailed, path, EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        throw exceptions::LoadFileExceptionImpl(_errorText.compose(kOpenFailed, path, ENODEV));
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // The size is taken once, here, and bounds every later read.
    return std::make_unique<FileReadFile>(_errorText, std::move(file),
                                          static_cast<std::uint64_t>(status.st_size), path);
}

}  // namespace io::filesystem
