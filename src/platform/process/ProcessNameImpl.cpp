/*
 * Reads a process's executable path from the "exe" link under the process's descriptor, growing
 * the buffer until the whole link fits, and strips the kernel's " (deleted)" mark from the result.
 * A failed read raises ProcessNameException with the errno, and the OsInfo queries pick which of
 * the two failure texts is used.
 */
#include "platform/process/ProcessNameImpl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::process {
namespace {

constexpr std::string_view kDeletedMark = " (deleted)";
constexpr std::size_t kFirstBufferSize = 4096;
// Doubling from 4096 reaches this size after eight steps, so at most nine reads are made.
constexpr std::size_t kLargestBufferSize = 1 << 20;

}  // namespace

std::string ProcessNameImpl::fullPath(const ProcessHandle& process) {
    std::string buffer(kFirstBufferSize, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(process.descriptor(), "exe", buffer.data(), buffer.size());
        // readlinkat adds no terminating zero and cuts a long target to the buffer's size, so only
        // a length below the size proves the whole path was read.
        if (length >= 0 && static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return normalise(std::move(buffer));
        }
        // A full buffer may hold a cut path: try again with more room.
        int code = errno;
        if (length >= 0) {
            if (buffer.size() < kLargestBufferSize) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            // A link that still fills the largest buffer is reported as ENAMETOOLONG, since a
            // successful readlinkat sets no errno to report.
            code = ENAMETOOLONG;
        }
        const bool vistaOrLater = _osInfo.isWindowsVista() || _osInfo.isWindows2008() || _osInfo.isWindows7();
        // The message shows the descriptor in pointer form.
        const void* handle = reinterpret_cast<const void*>(static_cast<std::intptr_t>(process.descriptor()));
        if (vistaOrLater) {
            exceptions::raiseSystemError<exceptions::ProcessNameException>(code, kQueryFailedText,
                                                                           "Process handle: ", handle, ". ");
        }
        exceptions::raiseSystemError<exceptions::ProcessNameException>(code, kModuleFailedText,
                                                                       "Process Handle: ", handle, ". ");
    }
}

std::string ProcessNameImpl::normalise(std::string path) {
    // Example: "/usr/bin/app (deleted)" becomes "/usr/bin/app"; a path that is only the mark is
    // kept as it is.
    if (path.size() > kDeletedMark.size() && path.ends_with(kDeletedMark)) {
        path.resize(path.size() - kDeletedMark.size());
    }
    return path;
}

}  // namespace windows::process
