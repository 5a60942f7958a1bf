#include "platform/file/RemoveFileImpl.h"

#include <unistd.h>

#include <cerrno>

#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"
#include "support/util/FixedStream.h"

namespace io::filesystem {

void RemoveFileImpl::remove(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
        return;
    }
    const std::string systemText = exceptions::lastSystemErrorText();
    util::FixedStream<4096> text;
    text << "Couldn't delete the file '" << path << "' file using the 'DeleteFile' system call.\n"
         << systemText;
    throw exceptions::RemoveFileException(text.view());
}

}  // namespace io::filesystem
