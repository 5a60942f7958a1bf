#include "platform/file/CurrentDirectoryImpl.h"

#include <unistd.h>

#include <cerrno>

#include "platform/file/AdoptedText.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"
#include "support/util/FixedStream.h"

namespace windows::file {

void CurrentDirectoryImpl::setDirectory(const std::string& path) {
    if (::chdir(path.c_str()) != 0) {
        const std::string systemText = exceptions::lastSystemErrorText();
        util::FixedStream<4096> text;
        text << "Could not set the directory, " << path << ", to the current directory.\n\n" << systemText;
        throw exceptions::SetCurrentDirectoryException(text.view());
    }
}

std::string CurrentDirectoryImpl::getDirectory() {
    std::optional<std::string> directory = io::filesystem::adoptText(::getcwd(nullptr, 0));
    if (!directory) {
        const std::string systemText = exceptions::lastSystemErrorText();
        util::FixedStream<4096> text;
        text << "Couldn't get the current directory.\n\n " << systemText;
        throw exceptions::GetCurrentDirectoryException(text.view());
    }
    std::string path = std::move(*directory);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

}  // namespace windows::file
