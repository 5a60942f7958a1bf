/*
 * Sets and reads the process's working directory, turning failures into exceptions that carry
 * errno's text.
 */
#include "platform/file/CurrentDirectoryImpl.h"

#include <unistd.h>

#include <cerrno>

#include "platform/file/AdoptedText.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::file {

void CurrentDirectoryImpl::setDirectory(const std::string& path) {
    if (::chdir(path.c_str()) != 0) {
        exceptions::raiseSystemError<exceptions::SetCurrentDirectoryException>(errno, kSetFailedText, path,
                                                                               kSetFailedTailText);
    }
}

std::string CurrentDirectoryImpl::getDirectory() {
    // getcwd with a null buffer and size 0 allocates a buffer as large as needed. adoptText frees
    // that buffer and gives nullopt on failure, leaving errno for the exception.
    std::optional<std::string> directory = io::filesystem::adoptText(::getcwd(nullptr, 0));
    if (!directory) {
        exceptions::raiseSystemError<exceptions::GetCurrentDirectoryException>(errno, kGetFailedText);
    }
    std::string path = std::move(*directory);
    // For example, "/home/u" becomes "/home/u/", while the root "/" stays "/".
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

}  // namespace windows::file
