/*
 * Maps a registry key to a folder. The constructor can first create the folder chain, then opens
 * the folder as a directory descriptor and checks write rights when writing is asked for; the
 * destructor closes it. Each failing errno is sorted into access denied, not found or a general
 * failure, and the message names the folder. Values are the ".desktop" files in that folder.
 */
#include "platform/registry/RegistryKeyImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

namespace windows::registry {
namespace {

template <typename Kind>
[[noreturn]] void fail(const char* text, const std::string& folder, int code) {
    // The message is the text, the folder, "'." and two line ends, then the system's text for the
    // code.
    throw Kind(std::string(text) + folder + "'.\n\n" + exceptions::systemErrorText(code));
}

bool accessDenied(int code) {
    return code == EACCES || code == EPERM;
}

}  // namespace

RegistryKeyImpl::RegistryKeyImpl(std::string folder, std::uint32_t access, int mode)
    : _folder(std::move(folder)) {
    if (mode == kOpenOrCreate) {
        _create();
    } else if (mode != kOpenExisting) {
        DEBUG_ASSERT(false);
        // _handle stays -1, so the destructor closes nothing.
        return;
    }
    _open(access);
}

RegistryKeyImpl::~RegistryKeyImpl() {
    if (_handle >= 0 && ::close(_handle) != 0) {
        DEBUG_ASSERT(false);
    }
}

std::string RegistryKeyImpl::valueFile(std::string_view valueName) {
    return std::string(valueName) + ".desktop";
}

std::string RegistryKeyImpl::valuePath(std::string_view valueName) const {
    return _folder + "/" + valueFile(valueName);
}

void RegistryKeyImpl::_create() {
    if (_folder.empty() || _folder[0] != '/') {
        fail<exceptions::RegistryExceptionImpl>(kCreateFailed, _folder, ENOENT);
    }
    // Each missing folder on the way, private to the user as the XDG folders are meant to be.
    for (std::size_t slash = _folder.find('/', 1);; slash = _folder.find('/', slash + 1)) {
        const std::string part = _folder.substr(0, slash);
        // EEXIST is accepted here; stat below checks whether the existing name is a folder.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            const int code = errno;
            if (accessDenied(code)) {
                fail<exceptions::RegistryAccessDeniedException>(kCreateAccessDenied, _folder, code);
            }
            fail<exceptions::RegistryExceptionImpl>(kCreateFailed, _folder, code);
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat status {};
    if (::stat(_folder.c_str(), &status) != 0) {
        fail<exceptions::RegistryExceptionImpl>(kCreateFailed, _folder, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        fail<exceptions::RegistryExceptionImpl>(kCreateFailed, _folder, ENOTDIR);
    }
}

void RegistryKeyImpl::_open(std::uint32_t access) {
    const bool absolute = !_folder.empty() && _folder[0] == '/';
    _handle = absolute ? ::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    // A relative folder is never opened and counts as missing.
    int code = absolute ? errno : ENOENT;
    // Writing needs the right to change the folder, which opening it does not ask for.
    if (_handle >= 0 && (access & kKeyWrite) == kKeyWrite && ::faccessat(_handle, ".", W_OK | X_OK, 0) != 0) {
        code = errno;
        ::close(_handle);
        _handle = -1;
    }
    if (_handle >= 0) {
        return;
    }
    if (accessDenied(code)) {
        fail<exceptions::RegistryAccessDeniedException>(kOpenAccessDenied, _folder, code);
    }
    // ENOTDIR covers a file standing where the folder, or a folder above it, should be.
    if (code == ENOENT || code == ENOTDIR) {
        fail<exceptions::RegistryKeyNotFoundException>(kOpenNotFound, _folder, code);
    }
    fail<exceptions::RegistryExceptionImpl>(kOpenFailed, _folder, code);
}

}  // namespace windows::registry
