/*
 * Opens a path or an address with the desktop's default program through GIO. open turns the target
 * into a URI with uriFor and asks GIO to launch the default handler. If the launch fails, open
 * throws ShellExecuteException with the target and GIO's message.
 */
#include "platform/shell/ShellExecuteImpl.h"

#include <gio/gio.h>

#include "support/exceptions/Exceptions.h"

namespace windows::shell {

std::string ShellExecuteImpl::uriFor(const std::string& target) {
    // Only absolute paths are converted; anything else, including an empty target, is passed on as
    // an address. If the conversion fails, the path is passed on as given.
    if (target.empty() || target.front() != '/') {
        return target;
    }
    gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        return target;
    }
    std::string result(uri);
    g_free(uri);
    return result;
}

void ShellExecuteImpl::open(const std::string& target) {
    const std::string uri = uriFor(target);
    GError* error = nullptr;
    // error may stay null on failure, so a fixed reason is used in that case.
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        std::string text = std::string(kFailed) + target + "'.\n\n";
        text += error != nullptr ? error->message : "No program is set up to open it.";
        g_clear_error(&error);
        throw exceptions::ShellExecuteException(text);
    }
}

}  // namespace windows::shell
