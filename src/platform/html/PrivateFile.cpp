/*
 * Writes and reads the page host's private files with plain POSIX calls. write puts the text into
 * a sibling file named with a ".new" suffix, created exclusively with mode 0600, then renames that
 * file over the target, so a reader sees either the old text or the whole new text. read refuses a
 * symbolic link. It returns the text only when fstat shows a regular file owned by the calling
 * user with no group or other permission bits; every other case yields nothing rather than an
 * error.
 */
#include "platform/html/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/html/PageExceptions.h"

namespace windows::html {

void PrivateFile::write(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    // O_EXCL fails if a file has reappeared at the temporary name since the unlink above, and
    // O_NOFOLLOW refuses a symbolic link there, so the text goes only into a file this call
    // created.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw exceptions::PageServerException("Could not write " + path + ": " + std::strerror(errno));
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t now = ::write(fd, text.data() + written, text.size() - written);
        // An interrupted write is retried. Any other failure, or a count of zero, removes the
        // temporary and leaves the target untouched.
        if (now < 0 && errno == EINTR) {
            continue;
        }
        if (now <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            throw exceptions::PageServerException("Could not write " + path + ": " + std::strerror(error));
        }
        written += static_cast<std::size_t>(now);
    }
    ::close(fd);
    // The rename swaps the finished file in one step.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw exceptions::PageServerException("Could not write " + path + ": " + std::strerror(error));
    }
}

std::optional<std::string> PrivateFile::read(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    // The mask 077 catches every group and other bit: mode 0644 leaves 044 and is refused, while
    // 0600 leaves 0 and passes.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & 077) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

}  // namespace windows::html
