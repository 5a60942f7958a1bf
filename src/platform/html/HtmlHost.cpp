/*
 * Builds the server, the start address, the main host and the dialogs in member order, each
 * initialiser using only members declared before it. The constructor then makes the dialogs the
 * server's listener and writes the address file; the destructor undoes both.
 */
#include "platform/html/HtmlHost.h"

#include <unistd.h>

#include "platform/html/PageAddressFile.h"

namespace windows::html {

HtmlHost::HtmlHost(std::span<const PageResource> resources, windows::window::MessageLoop& loop,
                   BrowserOpener& browser, const Settings& settings)
    : _server(resources, settings.port, settings.startPage),
      _address(_server.address(settings.startPage)),
      _main(_server, loop, browser, _address),
      _dialogs(_server, loop, _main),
      _addressFile(PageAddressFile::path(settings.runtimeFolder)) {
    _main.setShown(settings.shown);
    _server.setListener(&_dialogs);
    PageAddressFile::write(settings.runtimeFolder, _address);
}

HtmlHost::~HtmlHost() {
    // Members are destroyed in reverse order, so _dialogs goes before _server; clearing the
    // listener first keeps the server from calling into it.
    _server.setListener(nullptr);
    ::unlink(_addressFile.c_str());
}

}  // namespace windows::html
