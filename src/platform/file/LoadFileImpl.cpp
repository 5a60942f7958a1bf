/*
 * Loads a whole file, or its first bytes, with system calls. _open opens without blocking, refuses
 * folders and gets the size by seeking to the end. load checks the count against that size and
 * kMaxSize, then fills a buffer with pread. Every failure ends in _raise or _raiseForCode, which
 * choose the exception class from errno and let FileErrorText compose the text with the path and a
 * current directory.
 */
#include "platform/file/LoadFileImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file/FileDescriptor.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace io::filesystem {
namespace {

bool isLockViolation(int code) {
    return code == EWOULDBLOCK || code == EAGAIN;
}
bool isSharingViolation(int code) {
    return code == ETXTBSY;
}

}  // namespace

// _processDirectory is declared before _errorText, so it exists when _errorText is bound to it.
LoadFileImpl::LoadFileImpl() : _errorText(_processDirectory) {}

LoadFileImpl::LoadFileImpl(windows::file::CurrentDirectory& currentDirectory)
    : _errorText(currentDirectory) {}

FileDescriptor LoadFileImpl::_open(const std::string& path, std::uint64_t& size) const {
    if (path.empty()) {
        throw exceptions::LoadFileExceptionImpl("Cannot load file. No filename specified.");
    }
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // Saved before fstat or close can overwrite errno.
    int code = errno;
    struct stat status {};
    // Linux opens folders for reading; they are no files to load.
    if (file.valid() && ::fstat(file.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
        file.close();
        // A folder thus takes the same path as a failed open, naming EISDIR.
        code = EISDIR;
    }
    if (!file.valid()) {
        _raiseForCode(code, "A file lock violation occurred when trying to open the file for reading.",
                      "A sharing violation occurred when trying to open the file for reading.",
                      "An error occurred when trying to open the file for reading.", path);
    }

    // A FIFO cannot seek, so it fails here. Leaving the offset at the end does not matter, since
    // pread reads at explicit offsets.
    const off_t end = ::lseek(file.get(), 0, SEEK_END);
    if (end < 0) {
        _raise("An error occurred while trying to get the size of the file.", path, errno);
    }
    size = static_cast<std::uint64_t>(end);
    return file;
}

Bytes LoadFileImpl::load(const std::string& path, std::uint32_t count) {
    std::uint64_t size = 0;
    const FileDescriptor file = _open(path, size);
    // Asking for more than the file holds raises with error code 0, so the text reports no system
    // error.
    if (count > size) {
        util::FixedStream<4096> headline;
        headline << "Tried to read a larger number of bytes from a file that it contained. Tried to read : "
                 << count << " File size: " << size;
        _raise(headline.string(), path, 0);
    }
    // Compared in 64 bits: a file of 4 GB and more must not wrap to a small size.
    const std::uint64_t wanted = count != 0 ? count : size;
    // E.g. count 0 on a 3 GB file makes wanted about 3 billion, above kMaxSize, so EFBIG is
    // raised.
    if (wanted > kMaxSize) {
        util::FixedStream<4096> headline;
        headline << "Could not load the file because the file size was too big. The file size is " << wanted
                 << ". The file cannot be bigger than " << kMaxSize << " bytes.";
        _raise(headline.string(), path, EFBIG);
    }

    Bytes bytes;
    try {
        bytes.resize(wanted);
    } catch (...) {
        debug::raiseAssertion("false", nullptr, "FileSystemImpl", 73);
        throw;
    }
    std::size_t done = 0;
    while (done < wanted) {
        // EINTR retries; a read of 0 means the file ended before wanted bytes, which is reported
        // as ENODATA.
        const ssize_t got = ::pread(file.get(), bytes.data() + done, wanted - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            _raiseReadFailure(got < 0 ? errno : ENODATA, path);
        }
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

void LoadFileImpl::_raiseReadFailure(int errorCode, const std::string& path) const {
    // A file that shrank while it was read ends early; ENODATA says so better than a stale errno.
    _raiseForCode(errorCode, "A file lock violation occurred when trying to load the file.",
                  "A sharing violation occurred when trying to load the file.",
                  "An error occurred while trying to load the file.", path);
}

void LoadFileImpl::_raise(const std::string& headline, const std::string& path, int errorCode) const {
    throw exceptions::LoadFileExceptionImpl(_errorText.compose(headline, path, errorCode));
}

// EWOULDBLOCK or EAGAIN raise the locked class, ETXTBSY the sharing class, and any other code the
// general LoadFileExceptionImpl.
void LoadFileImpl::_raiseForCode(int errorCode, const char* lockedHeadline, const char* sharingHeadline,
                                 const char* otherHeadline, const std::string& path) const {
    if (isLockViolation(errorCode)) {
        throw exceptions::LoadFileLockedViolationException(
            _errorText.compose(lockedHeadline, path, errorCode));
    }
    if (isSharingViolation(errorCode)) {
        throw exceptions::LoadFileSharingViolationException(
            _errorText.compose(sharingHeadline, path, errorCode));
    }
    _raise(otherHeadline, path, errorCode);
}

}  // namespace io::filesystem
