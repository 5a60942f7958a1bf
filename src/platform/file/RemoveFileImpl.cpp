/*
 * Unlinks the path; a missing file (ENOENT) counts as removed, and any other failure raises
 * RemoveFileException with errno and the header's texts.
 */
#include "platform/file/RemoveFileImpl.h"

#include <unistd.h>

#include <cerrno>

#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace io::filesystem {

void RemoveFileImpl::remove(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
        return;
    }
    exceptions::raiseSystemError<exceptions::RemoveFileException>(errno, kFailedText, path, kFailedTailText);
}

}  // namespace io::filesystem
