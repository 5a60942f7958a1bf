/*
 * Lists the sub-folders of a folder through FindFiles, and turns a FindFilesException into a
 * DirectoryEnumeratorException with the same text.
 */
#include "platform/file/DirectoryEnumeratorImpl.h"

#include "support/exceptions/Exceptions.h"
#include "support/io/FileEntry.h"

namespace windows::file {

DirectoryEnumeratorImpl::DirectoryEnumeratorImpl(FindFiles& findFiles) : _findFiles(findFiles) {}

std::vector<std::string> DirectoryEnumeratorImpl::enumerate(const std::string& folder) {
    try {
        return _findFiles.find(folder, "*", FileEntry::kDirectory, {".", ".."}, false);
    } catch (const exceptions::FindFilesException& e) {
        throw exceptions::DirectoryEnumeratorException(e.what());
    }
}

}  // namespace windows::file
