/*
 * Builds the multi-line failure text for loading and saving files, asking CurrentDirectory for the
 * working directory each time a text is composed.
 */
#include "platform/file/FileErrorText.h"

#include "support/exceptions/Exception.h"
#include "support/exceptions/SystemErrorText.h"
#include "support/util/FixedStream.h"

namespace io::filesystem {

FileErrorText::FileErrorText(windows::file::CurrentDirectory& currentDirectory)
    : _currentDirectory(currentDirectory) {}

std::string FileErrorText::compose(const std::string& headline, const std::string& path,
                                   int errorCode) const {
    // The system text first: asking for the current directory may change errno.
    const std::string systemText = exceptions::systemErrorText(errorCode);
    std::string directory;
    // A failing directory lookup must not hide the error being reported, so the lookup's exception
    // text takes the directory's place in the message.
    try {
        directory = _currentDirectory.getDirectory();
    } catch (const exceptions::Exception& e) {
        directory = std::string("Couldn't get the current directory. Exception: ") + e.what();
    }
    util::FixedStream<4096> text;
    // The closing C++ exception part is fixed, because these failures come from system calls, not
    // streams.
    text << headline << "\nFilename: '" << path << "'. "
         << "\nCurrent Working Directory: '" << directory << "'.\n"
         << systemText << "\nC++ exception: "
         << "None.";
    return text.string();
}

}  // namespace io::filesystem
