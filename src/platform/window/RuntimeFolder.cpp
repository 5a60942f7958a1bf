#include "platform/window/RuntimeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"
#include "support/util/FixedStream.h"

namespace windows::window {
namespace {

[[noreturn]] void raiseFolderError(const char* what, const std::string& path, int error) {
    util::FixedStream<4096> text;
    text << what << path << ".\n\n" << exceptions::systemErrorText(error);
    throw exceptions::CreateFolderException(text.view());
}

}  // namespace

RuntimeFolder::RuntimeFolder(std::optional<std::string> xdgRuntimeDir, std::uint32_t uid) : _uid(uid) {
    // The XDG base directory rules ignore relative values.
    if (xdgRuntimeDir && !xdgRuntimeDir->empty() && xdgRuntimeDir->front() == '/') {
        _path = *xdgRuntimeDir;
        while (_path.size() > 1 && _path.back() == '/') {
            _path.pop_back();
        }
        _path += (_path == "/" ? "" : "/") + std::string(kName);
    } else {
        _path = "/tmp/" + std::string(kName) + "-" + std::to_string(uid);
    }
}

RuntimeFolder RuntimeFolder::fromEnvironment(const std::string& sessionFolders) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/') {
        return RuntimeFolder(std::string(xdg), getuid());
    }
    // The folder the session manager makes for the user's desktop session, if it is truly the user's.
    const std::string session = sessionFolders + "/" + std::to_string(getuid());
    struct stat status {};
    if (lstat(session.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid() &&
        (status.st_mode & 077) == 0) {
        return RuntimeFolder(session, getuid());
    }
    return RuntimeFolder(std::nullopt, getuid());
}

std::string RuntimeFolder::prepare() const {
    _check(true);
    return _path;
}

std::optional<std::string> RuntimeFolder::find() const {
    if (!_check(false)) {
        return std::nullopt;
    }
    return _path;
}

bool RuntimeFolder::_check(bool create) const {
    if (create && mkdir(_path.c_str(), 0700) != 0 && errno != EEXIST) {
        raiseFolderError("Could not create the directory: ", _path, errno);
    }
    // Through a descriptor that refuses links, so that what is checked is what is used.
    const int fd = open(_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT && !create) {
            return false;
        }
        raiseFolderError("Could not open the directory (it must be a directory, not a link): ", _path, errno);
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        raiseFolderError("Could not read the status of the directory: ", _path, error);
    }
    if (status.st_uid != _uid) {
        close(fd);
        util::FixedStream<4096> text;
        text << "The directory " << _path << " belongs to user " << static_cast<std::uint32_t>(status.st_uid)
             << ", not to user " << _uid
             << ". It is not used, as its owner could read the mail delivered through it.";
        throw exceptions::CreateFolderException(text.view());
    }
    if ((status.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
        const int error = errno;
        close(fd);
        raiseFolderError("Could not make the directory private: ", _path, error);
    }
    close(fd);
    return true;
}

}  // namespace windows::window
