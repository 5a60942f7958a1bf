/*
 * Finds the user's per-user data folder by the XDG base directory rule. get reads XDG_DATA_HOME
 * and HOME from the environment and hands them to resolve. resolve prefers an absolute
 * XDG_DATA_HOME, then an absolute HOME plus /.local/share, and only then asks the user database
 * for the home folder. Every failure goes through raise, which throws GetFolderPathException with
 * kFailed, the folder id and the reason.
 */
#include "platform/shell/ApplicationDataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::shell {
namespace {

// Unset, empty and relative values all count as absent, so each of them falls through to the next
// source.
bool isAbsolute(const std::optional<std::string>& path) {
    return path.has_value() && !path->empty() && path->front() == '/';
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// A lone '/' is kept rather than emptied; '/data/ann//' becomes '/data/ann'.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

[[noreturn]] void raise(const std::string& reason) {
    exceptions::raise<exceptions::GetFolderPathException>(
        ApplicationDataFolder::kFailed, "Folder id: ", ApplicationDataFolder::kFolderId, "\n", reason);
}

// The home folder of the process's user from the user database.
std::string homeFromUserDatabase() {
    // sysconf may return -1 when it gives no size, and 16384 bytes is used then. getpwuid_r
    // reports a buffer that is too small with ERANGE, and the loop doubles the buffer until the
    // entry fits.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0) {
        raise("The user database could not be read. " + exceptions::systemErrorText(error));
    }
    // found is null when the user id has no entry. A relative pw_dir is refused, just as a
    // relative HOME is.
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        raise("Neither XDG_DATA_HOME nor HOME names an absolute folder, and the user has no home folder.");
    }
    return found->pw_dir;
}

}  // namespace

std::string ApplicationDataFolder::get() {
    return resolve(environment("XDG_DATA_HOME"), environment("HOME"));
}

std::string ApplicationDataFolder::resolve(const std::optional<std::string>& xdgDataHome,
                                           const std::optional<std::string>& home) {
    if (isAbsolute(xdgDataHome)) {
        return withoutTrailingSlashes(*xdgDataHome);
    }
    std::string homeFolder = withoutTrailingSlashes(isAbsolute(home) ? *home : homeFromUserDatabase());
    // Root as home would otherwise give '//.local/share'; clearing it yields '/.local/share'.
    if (homeFolder == "/") {
        homeFolder.clear();
    }
    return homeFolder + "/.local/share";
}

}  // namespace windows::shell
