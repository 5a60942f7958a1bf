#include "platform/file/SaveFileImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/file/AdoptedText.h"
#include "platform/file/FileDescriptor.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace io::filesystem {
namespace {

constexpr int kTemporaryAttempts = 100;
constexpr mode_t kNewFileMode = 0666;  // less the umask, as every program creates files

// Writes all bytes; returns 0 or the errno of the failed write.
int writeAll(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// The path whose file a replacement writes: a symbolic link's destination, so the link survives.
std::string replacedPath(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return path;
    }
    return adoptText(::realpath(path.c_str(), nullptr)).value_or(path);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name that no other save (of this or another process) uses at the same time.
std::string temporaryName(const std::string& folder, int attempt) {
    static std::atomic<unsigned> counter{0};
    util::FixedStream<4096> name;
    name << folder << (folder.back() == '/' ? "" : "/") << ".yarrow-save-"
         << static_cast<std::int64_t>(::getpid()) << "-" << static_cast<std::uint32_t>(counter++) << "-"
         << static_cast<std::int32_t>(attempt) << ".tmp";
    return name.string();
}

void syncFolder(const std::string& folder) {
    // Makes the rename itself durable. File systems that cannot sync folders still renamed the file,
    // so a failure here is no reason to report the save as failed.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) {
        ::fsync(directory.get());
    }
}

}  // namespace

SaveFileImpl::SaveFileImpl(Durability durability) : _errorText(_processDirectory), _durability(durability) {}

SaveFileImpl::SaveFileImpl(windows::file::CurrentDirectory& currentDirectory)
    : _errorText(currentDirectory) {}

void SaveFileImpl::save(const std::string& path, const Bytes& bytes, int mode) {
    if (bytes.size() > kMaxSize) {
        util::FixedStream<4096> headline;
        headline << "Could not save the file because the data size was too big. The data size is "
                 << static_cast<std::uint64_t>(bytes.size()) << ". The data cannot be bigger than "
                 << static_cast<std::uint64_t>(kMaxSize) << " bytes.";
        throw exceptions::SaveFileExceptionImpl(_errorText.compose(headline.string(), path, EFBIG));
    }
    if (path.empty()) {
        throw exceptions::SaveFileExceptionImpl("Cannot open file. No filename specified.");
    }
    DEBUG_ASSERT_DESCRIBED((mode & ~kAppend) == 0, "Only the replace and append modes are known.");
    if ((mode & kAppend) != 0) {
        _writeInPlace(path, O_WRONLY | O_CREAT | O_APPEND, bytes);
    } else {
        _replace(path, bytes);
    }
}

void SaveFileImpl::_replace(const std::string& path, const Bytes& bytes) {
    const std::string target = replacedPath(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        _raiseOpen(path, EISDIR);
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        _writeInPlace(path, O_WRONLY | O_TRUNC, bytes);
        return;
    }
    // Renaming would replace a file the process may not write; refuse it as opening it would.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        _raiseOpen(path, errno);
    }

    const std::string folder = folderOf(target);
    std::string temporary;
    FileDescriptor file;
    for (int attempt = 0; attempt < kTemporaryAttempts && !file.valid(); ++attempt) {
        temporary = temporaryName(folder, attempt);
        file =
            FileDescriptor(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode));
        if (!file.valid() && errno != EEXIST) {
            break;
        }
    }
    if (!file.valid()) {
        _raiseOpen(path, errno);
    }
    if (exists) {
        ::fchmod(file.get(), existing.st_mode & 07777);
        // Only root may give the file away; anyone else keeps owning the new file, which is fine.
        [[maybe_unused]] const int ignored = ::fchown(file.get(), existing.st_uid, existing.st_gid);
    }

    int code = writeAll(file.get(), bytes);
    const bool synced = _durability == Durability::kSynced;
    if (code == 0 && synced && ::fsync(file.get()) != 0) {
        code = errno;
    }
    if (const int closed = file.close(); code == 0) {
        code = closed;
    }
    if (code == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlink(temporary.c_str());
        _raiseWrite(path, code);
    }
    if (synced) {
        syncFolder(folder);
    }
}

void SaveFileImpl::_writeInPlace(const std::string& path, int flags, const Bytes& bytes) {
    // Non-blocking: a FIFO without a reader fails instead of hanging the program.
    FileDescriptor file(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, kNewFileMode));
    if (!file.valid()) {
        _raiseOpen(path, errno);
    }
    int code = writeAll(file.get(), bytes);
    if (const int closed = file.close(); code == 0) {
        code = closed;
    }
    if (code != 0) {
        _raiseWrite(path, code);
    }
}

void SaveFileImpl::_raiseOpen(const std::string& path, int errorCode) const {
    throw exceptions::SaveFileExceptionImpl(
        _errorText.compose("An error occurred when trying to open the file for writing.", path, errorCode));
}

void SaveFileImpl::_raiseWrite(const std::string& path, int errorCode) const {
    throw exceptions::SaveFileExceptionImpl(
        _errorText.compose("An error occurred when trying to write the file.", path, errorCode));
}

}  // namespace io::filesystem
