/*
 * Creates one folder with owner-only permissions and accepts an existing folder when asked to; any
 * other failure raises CreateFolderException.
 */
#include "platform/file/CreateFolderImpl.h"

#include <sys/stat.h>

#include <cerrno>

#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::file {
namespace {

constexpr mode_t kFolderMode = 0700;

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

void CreateFolderImpl::create(const std::string& path, bool failIfExists) {
    if (::mkdir(path.c_str(), kFolderMode) == 0) {
        return;
    }
    // Saved before isFolder calls stat, which may overwrite errno.
    const int code = errno;
    // Only EEXIST is forgiven, and only when the existing path is a folder; stat follows links.
    if (code == EEXIST && !failIfExists && isFolder(path)) {
        return;
    }
    exceptions::raiseSystemError<exceptions::CreateFolderException>(code, kFailedText, path, ".\n\n");
}

}  // namespace windows::file
