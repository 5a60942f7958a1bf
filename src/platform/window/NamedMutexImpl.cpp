#include "platform/window/NamedMutexImpl.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/window/WindowExceptions.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"
#include "support/util/FixedStream.h"

namespace windows::window {

NamedMutex::~NamedMutex() = default;

NamedMutexImpl::NamedMutexImpl(const std::string& folder, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        util::FixedStream<4096> text;
        text << "The mutex name '" << name << "' is not a plain file name.";
        throw exceptions::IllegalArgumentException(text.view());
    }
    _path = folder + "/" + name + ".lock";
    const int fd = open(_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        util::FixedStream<4096> text;
        text << "Could not open the lock file of the mutex " << name << ": " << _path << ".\n\n"
             << exceptions::lastSystemErrorText();
        throw exceptions::NamedMutexException(text.view());
    }
    int result = 0;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            return;
        }
        util::FixedStream<4096> text;
        text << "Could not lock the lock file of the mutex " << name << ": " << _path << ".\n\n"
             << exceptions::systemErrorText(error);
        throw exceptions::NamedMutexException(text.view());
    }
    _fd = fd;
}

NamedMutexImpl::~NamedMutexImpl() {
    // Closing releases the lock. The file stays: removing it would let a third process lock a new
    // file while a second one still waits on the old.
    if (_fd >= 0) {
        close(_fd);
    }
}

}  // namespace windows::window
