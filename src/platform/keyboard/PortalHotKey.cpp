/*
 * Gives the main window a global hotkey through the desktop's GlobalShortcuts portal on the D-Bus
 * session bus. registerHotKey turns the key into a portal trigger and checks that the portal is
 * present. It then makes two requests, CreateSession and BindShortcuts, each answered by a
 * Response signal that request waits for in a nested main-loop run. The resulting Session owns the
 * bus, the session handle, the shortcut id and the Activated subscription. When an Activated
 * signal names that session and shortcut, activated posts WM_HOTKEY to the window through the
 * message loop.
 */
#include "platform/keyboard/PortalHotKey.h"

#include <X11/Xlib.h>
#include <gio/gio.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "platform/keyboard/VirtualKeyMap.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace windows::devices::keyboard {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// The limit for each direct method call, as opposed to the wait for a request's Response.
constexpr int kCallTimeoutMs = 10000;
/// The desktop may ask the user before it binds a shortcut.
constexpr guint kAnswerTimeoutMs = 120000;

/// A failure of one step, in words for the user.
struct PortalError {
    std::string reason;
};

// Keeps the message and frees the GError, so callers need not clear it.
std::string takeError(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

// Returns a reply the caller must unref; a failed call becomes a PortalError naming the method.
GVariant* callSync(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                   GVariant* parameters, const char* replyType) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kPortalName, path, interface, method, parameters,
                                                  replyType != nullptr ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) {
        throw PortalError{std::string(method) + " failed: " + takeError(error)};
    }
    return reply;
}

/// True when the bus has the portal running or can start it.
bool portalOnBus(GDBusConnection* bus) {
    // A running owner is asked for first; failing that, the activatable names are searched, since
    // the bus can start the portal on the first call. Any failed bus call counts as no portal.
    GError* error = nullptr;
    GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (owned == nullptr) {
        g_clear_error(&error);
        return false;
    }
    gboolean hasOwner = FALSE;
    g_variant_get(owned, "(b)", &hasOwner);
    g_variant_unref(owned);
    if (hasOwner) {
        return true;
    }
    GVariant* names = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (names == nullptr) {
        g_clear_error(&error);
        return false;
    }
    bool activatable = false;
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(names, "(as)", &iter);
    // The "&s" format borrows each name, and the loop visits every entry before the iterator is
    // freed.
    while (g_variant_iter_loop(iter, "&s", &name)) {
        activatable = activatable || g_strcmp0(name, kPortalName) == 0;
    }
    g_variant_iter_free(iter);
    g_variant_unref(names);
    return activatable;
}

/// True when the portal implements GlobalShortcuts (older portals and some desktops do not).
bool hasGlobalShortcuts(GDBusConnection* bus) {
    // Reading the interface's version property fails when the portal does not export
    // GlobalShortcuts; the value itself is not used.
    GError* error = nullptr;
    GVariant* version = g_dbus_connection_call_sync(
        bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &error);
    if (version == nullptr) {
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(version);
    return true;
}

std::string newToken() {
    static unsigned counter = 0;
    // The process id and a rising counter keep tokens distinct across calls: pid 1234 gives
    // yarrow_1234_1, then yarrow_1234_2.
    return "yarrow_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

/// The object path of the request a call with handle_token `token` makes (the portal's documented rule).
std::string requestPath(GDBusConnection* bus, const std::string& token) {
    // A unique name ":1.42" becomes "1_42", giving a path ending in "/request/1_42/<token>".
    std::string sender = g_dbus_connection_get_unique_name(bus);
    sender.erase(0, 1);  // the leading ':'
    for (char& c : sender) {
        if (c == '.') {
            c = '_';
        }
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// done is set by a Response or by the timer. results stays null on a timeout. code 0 means
// granted, 1 cancelled by the user, anything else refused.
struct Answer {
    bool done = false;
    guint32 code = 2;
    GVariant* results = nullptr;
};

void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    // Only the first well-formed Response counts; later ones, and any arriving after the timer
    // fired, are ignored.
    if (answer->done || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        return;
    }
    g_variant_get(parameters, "(u@a{sv})", &answer->code, &answer->results);
    answer->done = true;
}

gboolean onTimeout(gpointer data) {
    // The timer only ends the wait; the null results tell request that no answer came.
    static_cast<Answer*>(data)->done = true;
    return G_SOURCE_REMOVE;
}

/// Makes a portal request and waits for its Response. The wait is a nested loop on the thread's main
/// context, as a modal window's: the desktop may ask the user first, and meanwhile mail, timers and the
/// pages keep flowing. Returns the results (owned by the caller) of a granted request.
GVariant* request(GDBusConnection* bus, const char* method, GVariant* parameters, const std::string& token) {
    // The thread's default context is the one the signal subscription delivers on, so turning it
    // runs onResponse.
    GMainContext* context = g_main_context_ref_thread_default();
    Answer answer;
    // Subscribed before the call, so that a fast answer is not missed.
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, kPortalName, kRequestInterface, "Response", requestPath(bus, token).c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &answer, nullptr);
    // The 120-second timer is attached to the same context, so the nested loop wakes even if no
    // Response ever comes.
    GSource* timeout = g_timeout_source_new(kAnswerTimeoutMs);
    g_source_set_callback(timeout, onTimeout, &answer, nullptr);
    g_source_attach(timeout, context);
    std::optional<PortalError> failure;
    try {
        // The returned request path is discarded, because the subscription already uses the path
        // derived from the caller's handle_token.
        g_variant_unref(callSync(bus, kPortalPath, kShortcutsInterface, method, parameters, "(o)"));
        while (!answer.done) {
            g_main_context_iteration(context, TRUE);
        }
    } catch (const PortalError& e) {
        failure = e;
    }
    // Cleanup runs on success and failure alike before anything is raised, so no callback can
    // reach the stack Answer after return.
    g_source_destroy(timeout);
    g_source_unref(timeout);
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_main_context_unref(context);
    if (failure) {
        throw *failure;
    }
    // Null results mean the timer ended the wait.
    if (answer.results == nullptr) {
        throw PortalError{std::string(method) + " got no answer from the desktop in time."};
    }
    // The code picks the message: 1 reads "cancelled by the user", any other non-zero value
    // "refused by the desktop".
    if (answer.code != 0) {
        g_variant_unref(answer.results);
        throw PortalError{std::string(method) + (answer.code == 1 ? " was cancelled by the user."
                                                                  : " was refused by the desktop.")};
    }
    return answer.results;
}

// Id 1 gives "yarrow-hotkey-1", the name activated later compares against.
std::string shortcutIdOf(std::int32_t id) {
    return "yarrow-hotkey-" + std::to_string(id);
}

}  // namespace

// Everything a granted registration holds. Destroying it undoes the registration.
struct PortalHotKey::Session {
    GDBusConnection* bus = nullptr;
    std::string handle;
    std::string shortcutId;
    guint activatedSubscription = 0;

    ~Session() {
        // Unsubscribing comes first, so no Activated signal arrives while the session is being
        // closed.
        if (activatedSubscription != 0) {
            g_dbus_connection_signal_unsubscribe(bus, activatedSubscription);
        }
        if (!handle.empty()) {
            // A portal that has gone has closed the session itself.
            g_dbus_connection_call(bus, kPortalName, handle.c_str(), kSessionInterface, "Close", nullptr,
                                   nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr,
                                   nullptr);
            // The flush makes the asynchronous Close leave before the bus reference is dropped.
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        // Releases the reference from g_bus_get_sync; does nothing when the bus was never
        // obtained.
        g_clear_object(&bus);
    }
};

namespace {

void onActivated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
    // Signals of any other shape are ignored.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
        return;
    }
    const gchar* session = nullptr;
    const gchar* shortcut = nullptr;
    // Borrows the session path and shortcut id; the timestamp and options are not read.
    g_variant_get(parameters, "(&o&sta{sv})", &session, &shortcut, nullptr, nullptr);
    // data is the PortalHotKey that subscribed, and activated itself drops signals for other
    // sessions or shortcuts.
    static_cast<PortalHotKey*>(data)->activated(session, shortcut);
}

}  // namespace

PortalHotKey::PortalHotKey(windows::window::MessageLoop& loop, std::string description)
    : _loop(loop), _description(std::move(description)) {}

PortalHotKey::~PortalHotKey() {
    // Closes any portal session before the members it uses are destroyed.
    unregisterHotKey();
}

std::string PortalHotKey::triggerOf(std::uint32_t modifiers, std::uint32_t virtualKey) {
    // A key without a keysym, or a keysym without a name, gives an empty trigger, which
    // registerHotKey refuses.
    const auto keysym = VirtualKeyMap::keysymOf(virtualKey);
    // The keysym names of X and xkbcommon ("a", "F1", "Prior", "XF86AudioRaiseVolume"), which the
    // portals' shortcut notation uses; no display is needed for them.
    const char* name = keysym ? XKeysymToString(static_cast<KeySym>(*keysym)) : nullptr;
    if (name == nullptr) {
        return "";
    }
    std::string trigger;
    // The order is always CTRL, SHIFT, ALT, LOGO, whatever the bit values: Control|Alt (3) gives
    // "CTRL+ALT+" followed by the key name.
    if ((modifiers & kControl) != 0) {
        trigger += "CTRL+";
    }
    if ((modifiers & kShift) != 0) {
        trigger += "SHIFT+";
    }
    if ((modifiers & kAlt) != 0) {
        trigger += "ALT+";
    }
    if ((modifiers & kWindows) != 0) {
        trigger += "LOGO+";
    }
    return trigger + name;
}

void PortalHotKey::registerHotKey(windows::window::WindowHandle window, std::int32_t id,
                                  std::uint32_t modifiers, std::uint32_t virtualKey) {
    // An earlier registration is dropped first, so a failure below leaves nothing registered.
    unregisterHotKey();
    _window = window;
    const std::string trigger = triggerOf(modifiers, virtualKey);
    if (trigger.empty()) {
        failRegistration(_window, id, modifiers, virtualKey, kNoKeysym);
    }
    GError* error = nullptr;
    // The session stays local until everything succeeds. A failure raised through failRegistration
    // destroys it, closing whatever was opened.
    auto session = std::make_unique<Session>();
    session->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (session->bus == nullptr) {
        g_clear_error(&error);
        failRegistration(_window, id, modifiers, virtualKey, kNoPortal);
    }
    if (!portalOnBus(session->bus) || !hasGlobalShortcuts(session->bus)) {
        failRegistration(_window, id, modifiers, virtualKey, kNoPortal);
    }
    try {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        // The handle_token is chosen here, so requestPath can compute the request's path before
        // the call is made.
        std::string token = newToken();
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "session_handle_token",
                              g_variant_new_string(newToken().c_str()));
        // The floating options variant is consumed by the call.
        GVariant* created = request(session->bus, "CreateSession", g_variant_new("(a{sv})", &options), token);
        const gchar* handle = nullptr;
        const bool hasHandle = g_variant_lookup(created, "session_handle", "&s", &handle) != FALSE;
        session->handle = hasHandle ? handle : "";
        g_variant_unref(created);
        // Without a session handle there is nothing to bind shortcuts to.
        if (session->handle.empty()) {
            throw PortalError{"CreateSession gave no session."};
        }

        session->shortcutId = shortcutIdOf(id);
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(_description.c_str()));
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                              g_variant_new_string(trigger.c_str()));
        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        g_variant_builder_add(&shortcuts, "(sa{sv})", session->shortcutId.c_str(), &properties);
        GVariantBuilder bindOptions;
        g_variant_builder_init(&bindOptions, G_VARIANT_TYPE_VARDICT);
        // A fresh token puts BindShortcuts's Response on a different request path from
        // CreateSession's.
        token = newToken();
        g_variant_builder_add(&bindOptions, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        // Activated is subscribed before binding: a press right after the desktop granted it counts.
        session->activatedSubscription = g_dbus_connection_signal_subscribe(
            session->bus, kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, onActivated, this, nullptr);
        // The empty string names no parent window.
        GVariant* bound = request(
            session->bus, "BindShortcuts",
            g_variant_new("(oa(sa{sv})sa{sv})", session->handle.c_str(), &shortcuts, "", &bindOptions),
            token);
        // Registration counts as granted only when the returned list contains this shortcut's id;
        // the desktop may bind fewer shortcuts than asked for.
        GVariant* list = g_variant_lookup_value(bound, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
        bool granted = false;
        if (list != nullptr) {
            GVariantIter iter;
            g_variant_iter_init(&iter, list);
            const gchar* boundId = nullptr;
            GVariant* boundProperties = nullptr;
            // g_variant_iter_loop frees each boundProperties before taking the next.
            while (g_variant_iter_loop(&iter, "(&s@a{sv})", &boundId, &boundProperties)) {
                granted = granted || session->shortcutId == boundId;
            }
            g_variant_unref(list);
        }
        g_variant_unref(bound);
        if (!granted) {
            throw PortalError{"BindShortcuts did not bind it."};
        }
    } catch (const PortalError& e) {
        // Every portal failure reaches the caller as a HotKeyException whose reason starts with
        // kRefused.
        failRegistration(_window, id, modifiers, virtualKey, std::string(kRefused) + e.reason);
    }
    // The registration's values are stored only after the portal granted it; activated uses them
    // to build the message.
    _id = id;
    _modifiers = modifiers;
    _virtualKey = virtualKey;
    _session = std::move(session);
}

void PortalHotKey::unregisterHotKey() {
    // Destroying the session unsubscribes from Activated and closes the portal session; it does
    // nothing when none is held.
    _session.reset();
}

void PortalHotKey::activated(const std::string& sessionHandle, const std::string& shortcutId) {
    // Signals for another session, another shortcut, or after unregistering are dropped.
    if (_session == nullptr || sessionHandle != _session->handle || shortcutId != _session->shortcutId) {
        return;
    }
    // wParam carries the id, and lParam packs the modifiers and the key as 16-bit halves through
    // makeLParam.
    _loop.postMessage(_window, windows::window::WM_HOTKEY, static_cast<windows::window::WPARAM>(_id),
                      windows::window::makeLParam(static_cast<std::uint16_t>(_modifiers),
                                                  static_cast<std::uint16_t>(_virtualKey)));
}

}  // namespace windows::devices::keyboard
