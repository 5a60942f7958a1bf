#include "platform/file/FileVersionImpl.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file/DesktopEntryFinder.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"
#include "support/util/FixedStream.h"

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
    util::FixedStream<4096> text;
    text << "An error occured when trying to get the file version size for the file " << path
         << "\nReason:" << exceptions::systemErrorText(code);
    throw exceptions::FileVersionException(text.view());
}

}  // namespace

FileVersionImpl::FileVersionImpl(const std::string& path) : _path(path) {
    struct stat status {};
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
    if (std::optional<std::string> value = _entry->value(keyFor(name))) {
        return *value;
    }
    util::FixedStream<4096> text;
    text << "An error occured when trying to get the file version. Tried to get value " << name << " on file "
         << _path << "\nReason: " << exceptions::systemErrorText(ENODATA);
    throw exceptions::FileVersionException(text.view());
}

}  // namespace windows::file
