/*
 * Implements NamedMutex as an exclusive, non-blocking flock on a lock file in a given folder. The
 * constructor checks that the name is a plain file name, then opens or creates the file. It keeps
 * the descriptor only when the lock is taken, so alreadyExists is true exactly when _lock is
 * empty.
 */
#include "platform/window/NamedMutexImpl.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <utility>

#include "platform/window/WindowExceptions.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::window {

NamedMutex::~NamedMutex() = default;

NamedMutexImpl::NamedMutexImpl(const std::string& folder, const std::string& name) {
    // Rejects the empty name, the dot names, slashes and NUL bytes, so the lock file is a direct
    // child of folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        exceptions::raise<exceptions::IllegalArgumentException>("The mutex name '", name,
                                                                "' is not a plain file name.");
    }
    _path = folder + "/" + name + ".lock";
    // O_NOFOLLOW refuses a symbolic link as the final path part, O_CLOEXEC keeps the descriptor
    // out of programs that are started later, and 0600 limits a new file to its owner.
    io::filesystem::FileDescriptor file(open(_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.valid()) {
        exceptions::raiseSystemError<exceptions::NamedMutexException>(errno, kOpenFailedText, name, ": ",
                                                                      _path, ".\n\n");
    }
    int result = 0;
    // A signal can interrupt flock, in which case the call is retried.
    do {
        result = flock(file.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) {
            // Another holder has the lock, which is not an error. The local descriptor closes on
            // return and _lock stays empty.
            return;
        }
        exceptions::raiseSystemError<exceptions::NamedMutexException>(errno, kLockFailedText, name, ": ",
                                                                      _path, ".\n\n");
    }
    // The descriptor is kept only after a successful lock; keeping it open keeps the lock.
    _lock = std::move(file);
}

// Closing the descriptor releases the lock. The file stays: removing it would let a third process lock a
// new file while a second one still waits on the old.
NamedMutexImpl::~NamedMutexImpl() = default;

}  // namespace windows::window
