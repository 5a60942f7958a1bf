/*
 * Creates the levels of a relative path below a base, one folder at a time, through the injected
 * CreateFolder.
 */
#include "platform/file/CreateDirectoryStructureImpl.h"

namespace windows::file {

CreateDirectoryStructureImpl::CreateDirectoryStructureImpl(CreateFolder& createFolder)
    : _createFolder(createFolder) {}

// Empty segments, which come from "//" or from a leading or trailing '/', are skipped. For
// example, base "/a/" and relative "b//c/" create "/a/b/" and then "/a/b/c/", and return
// "/a/b//c/": the result is base and relative joined as given.
std::string CreateDirectoryStructureImpl::create(const std::string& base, const std::string& relative) {
    std::string folder = base;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    std::size_t start = 0;
    // `<=` lets the last segment, which has no '/' after it, be handled. After it, start passes
    // the size and the loop ends.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        if (end > start) {
            folder.append(relative, start, end - start);
            folder += '/';
            // false: a level that already exists as a folder is accepted.
            _createFolder.create(folder, false);
        }
        start = end + 1;
    }
    return base + relative;
}

}  // namespace windows::file
