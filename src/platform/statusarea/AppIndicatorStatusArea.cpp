/*
 * Shows the program's tray icon as a StatusNotifierItem through libayatana-appindicator and
 * forwards menu choices to the attached window as posted messages. The constructor watches the
 * StatusNotifierWatcher name on the session bus. add checks that the name has an owner, then
 * creates the indicator with its menu if needed and makes it active; remove drops the indicator.
 * Menu items and bus callbacks reach the object through raw pointers to it or to MenuEntry records
 * held in Native. hostChanged and chosen turn those events into window messages through the
 * MessageLoop.
 */
#include "platform/statusarea/AppIndicatorStatusArea.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <utility>

#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace windows::window {
namespace {

constexpr const char* kTaskbarCreated = "TaskbarCreated";
constexpr const char* kIndicatorId = "yarrowspamfilter";

// Callback data for one menu item: the object to call and the command to report. The item's signal
// holds only a pointer to this record.
struct MenuEntry {
    AppIndicatorStatusArea* owner;
    std::uint32_t command;
};

void onActivate(GtkMenuItem*, gpointer data) {
    const auto* entry = static_cast<MenuEntry*>(data);
    entry->owner->chosen(entry->command);
}

// Bus-watch callbacks. The user data is the AppIndicatorStatusArea that was passed to
// g_bus_watch_name.
void onHostAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    static_cast<AppIndicatorStatusArea*>(data)->hostChanged(true);
}

void onHostVanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<AppIndicatorStatusArea*>(data)->hostChanged(false);
}

}  // namespace

// The GLib and GTK state behind the class: the bus watch id, the indicator with its menu, the last
// popup menu, and the MenuEntry records.
struct AppIndicatorStatusArea::Native {
    guint watch = 0;
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    GtkWidget* popup = nullptr;
    // Entries of both menus; they live as long as the icon.
    std::vector<std::unique_ptr<MenuEntry>> entries;

    // Builds a menu whose items call back through MenuEntry records kept in entries. With a
    // showText, the menu starts with that item (command 0) and a separator, and a command of 0 in
    // items becomes a separator instead of an item. For example, showText "Show" and items {Quit
    // 5} give Show, a separator and Quit.
    GtkWidget* buildMenu(AppIndicatorStatusArea& owner, const std::string& showText,
                         const std::vector<StatusAreaMenuItem>& items) {
        GtkWidget* built = gtk_menu_new();
        auto addItem = [&](const std::string& text, std::uint32_t command) {
            GtkWidget* item = gtk_menu_item_new_with_label(text.c_str());
            entries.push_back(std::make_unique<MenuEntry>(MenuEntry{&owner, command}));
            g_signal_connect(item, "activate", G_CALLBACK(onActivate), entries.back().get());
            gtk_menu_shell_append(GTK_MENU_SHELL(built), item);
            return item;
        };
        if (!showText.empty()) {
            GtkWidget* show = addItem(showText, 0);
            gtk_menu_shell_append(GTK_MENU_SHELL(built), gtk_separator_menu_item_new());
            // The show item becomes the indicator's secondary-activate target, so a middle click
            // on the icon acts like choosing it. Popup menus pass an empty showText and skip this.
            if (indicator != nullptr) {
                app_indicator_set_secondary_activate_target(indicator, show);
            }
        }
        for (const auto& item : items) {
            if (item.command == 0) {
                gtk_menu_shell_append(GTK_MENU_SHELL(built), gtk_separator_menu_item_new());
            } else {
                addItem(item.text, item.command);
            }
        }
        gtk_widget_show_all(built);
        return built;
    }
};

AppIndicatorStatusArea::AppIndicatorStatusArea(MessageLoop& loop, std::int32_t iconId,
                                               MessageId callbackMessage, StatusAreaLook look)
    : _loop(loop),
      _iconId(iconId),
      _callbackMessage(callbackMessage),
      _look(std::move(look)),
      _native(std::make_unique<Native>()) {
    // The watch starts at construction, so hostChanged learns when a tray host appears, even
    // before add is called or after it failed.
    _native->watch = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                      onHostAppeared, onHostVanished, this, nullptr);
}

AppIndicatorStatusArea::~AppIndicatorStatusArea() {
    // The watch stops first, so no bus callback reaches the object while it is being torn down.
    g_bus_unwatch_name(_native->watch);
    remove();
    if (_native->popup != nullptr) {
        gtk_widget_destroy(_native->popup);
    }
}

void AppIndicatorStatusArea::attach(WindowHandle window) {
    // A window may be attached only once. While _window is 0, chosen and hostChanged post nothing.
    DEBUG_ASSERT(_window == 0);
    DEBUG_ASSERT(window != 0);
    _window = window;
}

// The text is capped at the 4096 bytes of FixedStream, and the reason is written last.
void AppIndicatorStatusArea::_fail(const std::string& reason) const {
    util::FixedStream<4096> text;
    text << kAddFailed << "Window: " << _window << ".\n"
         << "Icon: " << _look.iconName << ".\n"
         << "iconId: " << _iconId << ".\n"
         << "message: " << _callbackMessage << ".\n"
         << reason;
    throw exceptions::StatusAreaException(text.view());
}

// Asks the bus directly whether the watcher name has an owner, so add fails at once with a reason
// when no tray host is running.
void AppIndicatorStatusArea::add() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        const std::string reason =
            std::string("There is no session bus to find a tray host on: ") + error->message;
        g_error_free(error);
        _fail(reason);
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kWatcher), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        const std::string reason = std::string("The session bus did not answer: ") + error->message;
        g_error_free(error);
        _fail(reason);
    }
    gboolean hostPresent = FALSE;
    g_variant_get(reply, "(b)", &hostPresent);
    g_variant_unref(reply);
    if (!hostPresent) {
        _fail(kNoTrayHost);
    }

    // After remove, the indicator and its menu are made anew. After a host loss, the indicator
    // still exists and is only set active again below.
    if (_native->indicator == nullptr) {
        _native->indicator = app_indicator_new_with_path(kIndicatorId, _look.iconName.c_str(),
                                                         APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                         _look.iconThemePath.c_str());
        // Without a StatusNotifier host the library would fall back to an old-style tray icon of its
        // own; this program reports the missing host instead and adds the icon when a host comes.
        APP_INDICATOR_GET_CLASS(_native->indicator)->fallback = nullptr;
        app_indicator_set_title(_native->indicator, _look.tooltip.c_str());
        _native->menu = _native->buildMenu(*this, _look.showWindowText, _look.menu);
        app_indicator_set_menu(_native->indicator, GTK_MENU(_native->menu));
    }
    app_indicator_set_status(_native->indicator, APP_INDICATOR_STATUS_ACTIVE);
    _shown = true;
}

void AppIndicatorStatusArea::remove() {
    if (_native->indicator == nullptr) {
        return;
    }
    // The status is set to passive before the last reference is dropped, so the host hides the
    // icon.
    app_indicator_set_status(_native->indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(_native->indicator);
    _native->indicator = nullptr;
    // The indicator held the menu.
    _native->menu = nullptr;
    _shown = false;
}

// Each popup replaces the previous one. Its MenuEntry records stay in entries for as long as the
// object lives.
void AppIndicatorStatusArea::popupMenu(const std::vector<StatusAreaMenuItem>& items) {
    if (_native->popup != nullptr) {
        gtk_widget_destroy(_native->popup);
    }
    _native->popup = _native->buildMenu(*this, "", items);
    gtk_menu_popup_at_pointer(GTK_MENU(_native->popup), nullptr);
}

void AppIndicatorStatusArea::hostChanged(bool present) {
    // A lost host only marks the icon as not shown; the indicator is kept for the next add.
    if (!present) {
        _shown = false;
        return;
    }
    // A host that comes after the icon was refused or lost: the window adds it again, as after a
    // restarted shell.
    if (!_shown && _window != 0) {
        // The window receives the TaskbarCreated message, registered by name, and adds the icon
        // again as after a restarted shell.
        _loop.postMessage(_window, _loop.registerWindowMessage(kTaskbarCreated), 0, 0);
    }
}

void AppIndicatorStatusArea::chosen(std::uint32_t command) {
    if (_window == 0) {
        return;
    }
    // Command 0 is posted as the callback message with the icon id and WM_LBUTTONUP, as a left
    // click on the icon would be. Other commands arrive as WM_COMMAND with the command as wParam.
    if (command == 0) {
        _loop.postMessage(_window, _callbackMessage, static_cast<WPARAM>(_iconId), WM_LBUTTONUP);
    } else {
        _loop.postMessage(_window, WM_COMMAND, command, 0);
    }
}

}  // namespace windows::window
