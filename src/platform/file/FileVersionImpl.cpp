/*
 * Describes an executable from the desktop entry that DesktopEntryFinder finds for it, mapping
 * version-block names to desktop-entry keys. The constructor checks the file and finds the entry
 * once; getValue then looks up the mapped key in that entry. A missing file, entry or value raises
 * FileVersionException with a system error text.
 */
#include "platform/file/FileVersionImpl.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file/DesktopEntryFinder.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::file {
namespace {

std::string keyFor(const std::string& name) {
    if (name == "FileDescription" || name == "ProductName") {
        return "Name";
    }
    if (name == "Comments") {
        return "Comment";
    }
    if (name == "ProductVersion" || name == "FileVersion") {
        return "X-AppImage-Version";
    }
    return name;
}

[[noreturn]] void raiseNoVersionBlock(const std::string& path, int code) {
    exceptions::raiseSystemError<exceptions::FileVersionException>(code, FileVersionImpl::kNoVersionText,
                                                                   path, "\nReason:");
}

}  // namespace

FileVersionImpl::FileVersionImpl(const std::string& path) : _path(path) {
    struct stat status {};
    // The file is checked before the search, so a missing file is reported with stat's own errno
    // (ENOENT) and not as a missing entry.
    if (::stat(path.c_str(), &status) != 0) {
        raiseNoVersionBlock(path, errno);
    }
    _entry = DesktopEntryFinder().find(path);
    if (!_entry) {
        raiseNoVersionBlock(path, ENODATA);
    }
}

std::string FileVersionImpl::getFileDescription() {
    return getValue("FileDescription");
}

std::string FileVersionImpl::getProductVersion() {
    return getValue("ProductVersion");
}

std::string FileVersionImpl::getValue(const std::string& name) {
    if (!_entry) {
        return "Unknown.";
    }
    // Example: getProductVersion asks for ProductVersion, keyFor turns that into
    // X-AppImage-Version, and the entry's value for that key is returned.
    if (std::optional<std::string> value = _entry->value(keyFor(name))) {
        return *value;
    }
    // A key the entry lacks raises ENODATA, with a text naming both the value and the file.
    exceptions::raiseSystemError<exceptions::FileVersionException>(ENODATA, kNoValueText, name, " on file ",
                                                                   _path, "\nReason: ");
}

}  // namespace windows::file
