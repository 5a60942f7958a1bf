#include "platform/html/HtmlHost.h"

#include <unistd.h>

#include "platform/html/PrivateFile.h"

namespace windows::html {

HtmlHost::HtmlHost(std::span<const PageResource> resources, windows::window::MessageLoop& loop,
                   BrowserOpener& browser, const Settings& settings)
    : _server(resources, settings.port, settings.startPage),
      _address(_server.address(settings.startPage)),
      _main(_server, loop, browser, _address),
      _dialogs(_server, loop, _main),
      _addressFile(settings.runtimeFolder + "/" + kAddressFile) {
    _main.setShown(settings.shown);
    _server.setListener(&_dialogs);
    PrivateFile::write(_addressFile, _address + "\n");
}

HtmlHost::~HtmlHost() {
    _server.setListener(nullptr);
    ::unlink(_addressFile.c_str());
}

std::optional<std::string> HtmlHost::runningAddress(const std::string& runtimeFolder) {
    std::optional<std::string> text = PrivateFile::read(runtimeFolder + "/" + kAddressFile);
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
