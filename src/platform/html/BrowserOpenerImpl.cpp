#include "platform/html/BrowserOpenerImpl.h"

#include <gio/gio.h>

#include <cstdlib>
#include <iostream>

#include "platform/html/ForwardingPage.h"
#include "platform/html/PageExceptions.h"
#include "platform/html/PrivateFile.h"

namespace windows::html {
namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, so BROWSER="" leaves the desktop handler in charge and
    // DISPLAY="" does not count as a graphical session.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

bool spawn(const std::string& command, const std::string& location) {
    gchar** argv = nullptr;
    // A command that cannot be split into shell words gives false without starting anything.
    if (!g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr)) {
        return false;
    }
    GPtrArray* arguments = g_ptr_array_new_with_free_func(g_free);
    bool placed = false;
    for (gchar** argument = argv; *argument != nullptr; ++argument) {
        std::string text = *argument;
        const std::size_t at = text.find("%s");
        if (at != std::string::npos) {
            text.replace(at, 2, location);
            placed = true;
        }
        g_ptr_array_add(arguments, g_strdup(text.c_str()));
    }
    g_strfreev(argv);
    if (!placed) {
        g_ptr_array_add(arguments, g_strdup(location.c_str()));
    }
    // g_spawn_async needs a NULL-terminated argument vector.
    g_ptr_array_add(arguments, nullptr);
    GError* error = nullptr;
    // G_SPAWN_SEARCH_PATH lets a bare program name be found on PATH. The child is not waited for,
    // so true means only that it was started.
    const gboolean started = g_spawn_async(nullptr, reinterpret_cast<gchar**>(arguments->pdata), nullptr,
                                           G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error);
    // The copies made with g_strdup are freed here by the g_free function given at creation.
    g_ptr_array_unref(arguments);
    if (!started) {
        std::cerr << "yarrowspamfilter: the browser \"" << command
                  << "\" could not be started: " << error->message << std::endl;
        g_error_free(error);
    }
    return started != FALSE;
}

}  // namespace

BrowserOpenerImpl::BrowserOpenerImpl(std::optional<std::string> browser, bool graphical,
                                     std::string runtimeFolder)
    : _browser(std::move(browser)), _graphical(graphical), _runtimeFolder(std::move(runtimeFolder)) {}

BrowserOpenerImpl BrowserOpenerImpl::fromEnvironment(std::string runtimeFolder) {
    return BrowserOpenerImpl(variable("BROWSER"), variable("DISPLAY") || variable("WAYLAND_DISPLAY"),
                             std::move(runtimeFolder));
}

bool BrowserOpenerImpl::canOpen() const {
    return _browser.has_value() || _graphical;
}

bool BrowserOpenerImpl::open(const std::string& address) {
    if (!canOpen()) {
        return false;
    }
    // The page has a fixed name, so each open overwrites the previous one.
    const std::string page = _runtimeFolder + "/" + kForwardPage;
    try {
        PrivateFile::write(page, forwardingPage(address, "Opening Yarrow Spam Filter&hellip;"));
    } catch (const exceptions::PageServerException& failure) {
        std::cerr << "yarrowspamfilter: " << failure.what() << std::endl;
        return false;
    }
    gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
    const std::string location = uri != nullptr ? uri : "file://" + page;
    g_free(uri);
    return _launch(location);
}

bool BrowserOpenerImpl::_launch(const std::string& location) {
    if (_browser) {
        std::size_t start = 0;
        // The `<=` lets the part after the last ':' be tried. For "a::b", the commands are "a"
        // (start 0), "" (skipped), then "b"; after "b", start is past the end and the loop stops.
        while (start <= _browser->size()) {
            std::size_t end = _browser->find(':', start);
            if (end == std::string::npos) {
                end = _browser->size();
            }
            const std::string command = _browser->substr(start, end - start);
            if (!command.empty() && spawn(command, location)) {
                return true;
            }
            start = end + 1;
        }
        // When $BROWSER is set and every command fails, the desktop handler is not tried.
        return false;
    }
    // The desktop's handler for web pages: a file:// page would open in whatever shows HTML files
    // (maybe an editor), so the handler of http is asked by name and given the file.
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme("http");
    if (handler == nullptr) {
        return false;
    }
    // The list holds a pointer into location's buffer rather than a copy, so only the list cells
    // are freed afterwards.
    GList* uris = g_list_append(nullptr, const_cast<char*>(location.c_str()));
    GError* error = nullptr;
    const gboolean started = g_app_info_launch_uris(handler, uris, nullptr, &error);
    g_list_free(uris);
    g_object_unref(handler);
    if (!started) {
        std::cerr << "yarrowspamfilter: the browser could not be started: " << error->message << std::endl;
        g_error_free(error);
    }
    return started != FALSE;
}

}  // namespace windows::html
