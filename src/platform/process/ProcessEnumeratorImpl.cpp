/*
 * Lists process ids by reading the entries of the proc root folder and keeping names that parse as
 * decimal 32-bit numbers. Only after the whole listing has been read does it call the callback for
 * each id, in the order found, stopping at the first false. A failure to open or read the folder
 * raises ProcessEnumeratorImplException with the failing call's errno.
 */
#include "platform/process/ProcessEnumeratorImpl.h"

#include <dirent.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/exceptions/Raise.h"

namespace windows::process {
namespace {

// A process folder's name: decimal digits only, within 32 bits. /proc also holds "self", "sys", ...
bool parseProcessId(const char* name, std::uint32_t& processId) {
    // A 64-bit accumulator checked after each digit cannot overflow. 4294967296 exceeds UINT32_MAX
    // at its last digit and is rejected.
    std::uint64_t value = 0;
    // An empty name is not an id; without this check it would parse as 0.
    if (*name == '\0') {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
        if (value > UINT32_MAX) {
            return false;
        }
    }
    processId = static_cast<std::uint32_t>(value);
    return true;
}

// Closes the folder on every exit from enumerate, including the raises.
struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

void ProcessEnumeratorImpl::enumerate(ProcessEnumeratorCallback& callback) {
    std::vector<std::uint32_t> processIds;
    const std::unique_ptr<DIR, CloseFolder> folder(::opendir(_procRoot.c_str()));
    if (!folder) {
        exceptions::raiseSystemError<exceptions::ProcessEnumeratorImplException>(errno, kEnumerateErrorText);
    }
    int failure = 0;
    for (;;) {
        // readdir returns null both at the end and on error. errno is cleared first, so a nonzero
        // errno afterwards means an error.
        errno = 0;
        const struct dirent* entry = ::readdir(folder.get());
        if (entry == nullptr) {
            // errno is saved at once, because the calls that follow may overwrite it before the
            // raise.
            failure = errno;
            break;
        }
        std::uint32_t processId = 0;
        if (parseProcessId(entry->d_name, processId)) {
            processIds.push_back(processId);
        }
    }
    if (failure != 0) {
        exceptions::raiseSystemError<exceptions::ProcessEnumeratorImplException>(failure,
                                                                                 kEnumerateErrorText);
    }
    // The folder is no longer read while callbacks run, so work done by a callback does not
    // disturb the listing.
    for (const std::uint32_t processId : processIds) {
        if (!callback.onProcess(processId)) {
            return;
        }
    }
}

}  // namespace windows::process
