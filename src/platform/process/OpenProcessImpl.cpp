/*
 * Opens a process as a read-only directory descriptor of <procRoot>/<id>. A failing open raises
 * OpenProcessException with errno and every argument in its text; desiredAccess is only reported
 * and never chooses flags.
 */
#include "platform/process/OpenProcessImpl.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "platform/process/OpenProcessException.h"
#include "support/exceptions/Raise.h"

namespace windows::process {

ProcessHandle OpenProcessImpl::open(std::uint32_t processId, bool inherit, std::uint32_t desiredAccess) {
    const std::string path = _procRoot + "/" + std::to_string(processId);
    // O_CLOEXEC is left out only when inherit is true, so the descriptor survives exec only on
    // request. O_DIRECTORY makes an entry that is not a folder fail.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | (inherit ? 0 : O_CLOEXEC));
    if (descriptor < 0) {
        // inherit is printed as 0 or 1 rather than as a bool.
        exceptions::raiseSystemError<exceptions::OpenProcessException>(
            errno, kFailedText, "processId: ", processId, ". \n",
            "inherit: ", static_cast<std::int32_t>(inherit), ". \n", "desiredAccess: ", desiredAccess,
            ". \n");
    }
    return ProcessHandle(descriptor, processId);
}

}  // namespace windows::process
