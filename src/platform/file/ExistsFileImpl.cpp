/*
 * Tests a path with stat: a success decides by whether it is a folder, a failure by errno, where
 * only the listed causes of absence give false.
 */
#include "platform/file/ExistsFileImpl.h"

#include <sys/stat.h>

#include <cerrno>

namespace io::filesystem {

bool ExistsFileImpl::exists(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        // stat follows symbolic links, so a link to a file counts as existing and a dangling link
        // fails with ENOENT.
        return !S_ISDIR(status.st_mode);
    }
    switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case ENOMEDIUM:
        case ENXIO:
        case ENODEV:
            return false;
        default:
            return true;
    }
}

}  // namespace io::filesystem
