/*
 * Works out the per-user runtime folder's path and checks that folder before it is used. Both
 * constructors only compute the path: the public one passes the XDG value and uid to
 * delivery::runtimeFolder, while fromEnvironment also reads the environment and may check the
 * session folder. prepare creates the folder and then checks it; find only checks it. Both share
 * _check, which opens the folder once without following links and judges owner and mode through
 * that descriptor.
 */
#include "platform/window/RuntimeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file/CreateFolderImpl.h"
#include "platform/file/FileDescriptor.h"
#include "platform/window/DeliveryProtocol.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::window {
namespace {

// Raises CreateFolderException for errno `error`; the tests expect the text `what`, the path,
// ".\n\n" and the system error text, in that order.
[[noreturn]] void raiseFolderError(const char* what, const std::string& path, int error) {
    exceptions::raiseSystemError<exceptions::CreateFolderException>(error, what, path, ".\n\n");
}

}  // namespace

// Only the value and uid reach the folder rule, so the session folder is never looked at on this
// path.
RuntimeFolder::RuntimeFolder(std::optional<std::string> xdgRuntimeDir, std::uint32_t uid)
    : RuntimeFolder(Named{}, delivery::runtimeFolder({xdgRuntimeDir, uid}), uid) {}

RuntimeFolder RuntimeFolder::fromEnvironment(const std::string& sessionFolders) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    const std::uint32_t uid = getuid();
    delivery::FolderRuleInputs inputs{xdg != nullptr ? std::optional<std::string_view>(xdg) : std::nullopt,
                                      uid};
    inputs.sessionFolders = sessionFolders;
    // The session folder is examined only when XDG_RUNTIME_DIR gives no usable value; otherwise
    // the rule never needs to know whether it is private.
    if (!delivery::isRuntimeDirValue(inputs.xdgRuntimeDir)) {
        // The folder the session manager makes for the user's desktop session, if it is truly the user's.
        struct stat status {};
        // lstat does not follow links, so a link in place of the session folder fails S_ISDIR and
        // counts as not private.
        inputs.sessionFolderIsPrivate =
            lstat(delivery::sessionFolder(uid, sessionFolders).c_str(), &status) == 0 &&
            delivery::isPrivateFolder(S_ISDIR(status.st_mode), status.st_uid, status.st_mode, uid);
    }
    return RuntimeFolder(Named{}, delivery::runtimeFolder(inputs), uid);
}

// _check(true) raises on every failure, so reaching the return means the folder exists, is a
// directory owned by _uid, and is private.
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
    // EEXIST is accepted whatever the existing entry is; the open and fstat below then decide
    // whether it may be used.
    if (create && mkdir(_path.c_str(), delivery::kFolderMode) != 0 && errno != EEXIST) {
        raiseFolderError(file::CreateFolderImpl::kFailedText, _path, errno);
    }
    // Through a descriptor that refuses links, so that what is checked is what is used.
    const io::filesystem::FileDescriptor folder(
        open(_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A link or a non-directory fails to open here; the tests see ENOTDIR for a link to a
    // directory.
    if (!folder.valid()) {
        // Only a folder that is missing while find() looks is a normal answer; prepare() raises
        // for any open failure.
        if (errno == ENOENT && !create) {
            return false;
        }
        raiseFolderError(kOpenFailedText, _path, errno);
    }
    struct stat status {};
    if (fstat(folder.get(), &status) != 0) {
        raiseFolderError(kStatusFailedText, _path, errno);
    }
    if (status.st_uid != _uid) {
        exceptions::raise<exceptions::CreateFolderException>(
            "The directory ", _path, " belongs to user ", static_cast<std::uint32_t>(status.st_uid),
            ", not to user ", _uid,
            ". It is not used, as its owner could read the mail delivered through it.");
    }
    // 077 selects the group and other bits. For example, 0755 & 077 = 055, so the mode is reset
    // through the same descriptor, on the folder whose owner was just checked.
    if ((status.st_mode & 077) != 0 && fchmod(folder.get(), delivery::kFolderMode) != 0) {
        raiseFolderError(kMakePrivateFailedText, _path, errno);
    }
    return true;
}

}  // namespace windows::window
