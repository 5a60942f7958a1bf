/*
 * Keeps the page address as the one line of a private file named kName in the runtime folder,
 * written and read through PrivateFile.
 */
#include "platform/html/PageAddressFile.h"

#include "platform/html/PrivateFile.h"

namespace windows::html {

std::string PageAddressFile::path(const std::string& runtimeFolder) {
    return runtimeFolder + "/" + kName;
}

void PageAddressFile::write(const std::string& runtimeFolder, const std::string& address) {
    PrivateFile::write(path(runtimeFolder), address + "\n");
}

std::optional<std::string> PageAddressFile::read(const std::string& runtimeFolder) {
    std::optional<std::string> text = PrivateFile::read(path(runtimeFolder));
    if (!text) {
        return std::nullopt;
    }
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) {
        text->pop_back();
    }
    if (text->rfind("http://", 0) != 0) {
        return std::nullopt;
    }
    return text;
}

}  // namespace windows::html
