/*
 * Plays the session's tray host for tests. A private thread opens its own session-bus connection,
 * serves the watcher interface described below and claims the watcher's well-known name. Meanwhile
 * the test thread makes blocking reads and menu clicks on a registered item over that same
 * connection. Registrations arrive on the watcher thread through onCall, which records the item
 * under the mutex before it raises the atomic counter. The destructor quits the watcher loop, and
 * the thread then closes the connection, so the name leaves the bus.
 */
#include "platform/statusarea/testing/TestStatusNotifierWatcher.h"

#include <gio/gio.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace windows::window::testing {
namespace {

// Only this node's first interface is registered. RegisterStatusNotifierHost is answered but not
// recorded.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// Sends a blocking call to the item's bus name with a ten-second limit. A failure becomes
// std::runtime_error prefixed with the method name. On success the caller owns the reply and must
// unref it.
GVariant* call(GDBusConnection* bus, const TestStatusNotifierWatcher::Item& item, const char* path,
               const char* interface, const char* method, GVariant* parameters) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, item.busName.c_str(), path, interface, method, parameters, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (reply == nullptr) {
        const std::string text = std::string(method) + ": " + error->message;
        g_error_free(error);
        throw std::runtime_error(text);
    }
    return reply;
}

}  // namespace

// Shared by the test thread and the watcher thread. The watcher thread sets bus before it fulfils
// the constructor's promise, so the test's later calls see it. last and items are guarded by
// mutex.
struct TestStatusNotifierWatcher::State {
    TestStatusNotifierWatcher* owner = nullptr;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = nullptr;
    std::thread thread;
    std::mutex mutex;
    Item last;
    std::vector<std::string> items;

    // Runs on the watcher thread for every method call on the watcher object.
    static void onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const gchar* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            // The service argument may be an object path on the caller's own name or a bus name.
            // For example, "/Item" gives busName = sender with objectPath "/Item", while ":1.9"
            // gives busName ":1.9" with objectPath "/StatusNotifierItem".
            Item item{sender, "/StatusNotifierItem"};
            if (service[0] == '/') {
                item.objectPath = service;
            } else {
                item.busName = service;
            }
            {
                const std::lock_guard<std::mutex> lock(state->mutex);
                state->last = item;
                state->items.push_back(item.busName + item.objectPath);
            }
            // Counted only after last is stored, so a test that waits for registrations() and then
            // calls lastItem gets this item.
            ++state->owner->_registrations;
        }
        // Both register methods get an empty reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Answers every property read. The item list comes from the recorded busName+objectPath
    // strings, a host is always reported present, and any other property, such as ProtocolVersion,
    // reads as int32 0.
    static GVariant* onGet(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                           GError**, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (g_strcmp0(property, "RegisteredStatusNotifierItems") == 0) {
            const std::lock_guard<std::mutex> lock(state->mutex);
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
            for (const auto& item : state->items) {
                g_variant_builder_add(&builder, "s", item.c_str());
            }
            return g_variant_builder_end(&builder);
        }
        if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) {
            return g_variant_new_boolean(TRUE);
        }
        return g_variant_new_int32(0);
    }
};

// Blocks until the watcher thread reports back. An empty string means the name is owned; any other
// text is the reason, which is thrown after the thread is joined.
TestStatusNotifierWatcher::TestStatusNotifierWatcher() : _state(std::make_unique<State>()) {
    _state->owner = this;
    std::promise<std::string> ready;
    auto started = ready.get_future();
    // The promise is captured by reference. The constructor waits on its future, so the promise
    // outlives the single set_value on each path.
    _state->thread = std::thread([this, &ready] {
        State& state = *_state;
        // The private context is made thread-default before the connection exists. This ties the
        // connection's and the registered object's callbacks to this thread's loop, not to the
        // test's loop.
        g_main_context_push_thread_default(state.context);
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (address != nullptr) {
            // A new, non-shared connection, so the watcher's name and callbacks stay apart from
            // any connection the code under test uses.
            state.bus = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            g_free(address);
        }
        // When the address lookup or the connection fails, error holds the reason. It goes back
        // through the promise, and the thread ends without running its loop.
        if (state.bus == nullptr) {
            ready.set_value(error->message);
            g_error_free(error);
            g_main_context_pop_thread_default(state.context);
            return;
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // Static, so the table outlives the registration.
        static const GDBusInterfaceVTable vtable = {State::onCall, State::onGet, nullptr, {}};
        // Registered before the name is requested, so an item that sees the name appear can call
        // the object at once.
        g_dbus_connection_register_object(state.bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                          &state, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(
            state.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u /* DO_NOT_QUEUE */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        guint result = 0;
        if (reply != nullptr) {
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
        } else {
            g_error_free(error);
        }
        // Only a result of 1 counts as owning the name. A failed call leaves result at 0 and is
        // reported the same way.
        ready.set_value(result == 1 ? "" : "the watcher's name is taken");
        // Serves calls until the destructor's quit. The connection is then closed and released on
        // the thread that used it.
        g_main_loop_run(state.loop);
        g_dbus_connection_close_sync(state.bus, nullptr, nullptr);
        g_object_unref(state.bus);
        g_main_context_pop_thread_default(state.context);
    });
    const std::string failure = started.get();
    if (!failure.empty()) {
        _state->thread.join();
        throw std::runtime_error(failure);
    }
}

TestStatusNotifierWatcher::~TestStatusNotifierWatcher() {
    // The quit is queued on the watcher's own context so the loop stops from its own thread.
    // Joining then waits for the connection to close.
    if (_state->thread.joinable()) {
        g_main_context_invoke(
            _state->context,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            _state->loop);
        _state->thread.join();
    }
    g_main_loop_unref(_state->loop);
    g_main_context_unref(_state->context);
}

// Returns a copy taken under the lock. Before any registration, both fields are empty.
TestStatusNotifierWatcher::Item TestStatusNotifierWatcher::lastItem() const {
    const std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->last;
}

// Reads the StatusNotifierItem Title property through Properties.Get and unwraps the (v) reply
// into a string.
std::string TestStatusNotifierWatcher::title(const Item& item) {
    GVariant* reply = call(_state->bus, item, item.objectPath.c_str(), "org.freedesktop.DBus.Properties",
                           "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Title"));
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
}

namespace {

// The item's Menu property holds the object path of its dbusmenu tree on the item's bus name.
std::string menuPath(GDBusConnection* bus, const TestStatusNotifierWatcher::Item& item) {
    GVariant* reply = call(bus, item, item.objectPath.c_str(), "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string path = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return path;
}

struct MenuEntry {
    std::int32_t id;
    std::string label;
};

// Fetches the menu layout from the root with depth 1, so only the root's direct children are read.
// Each child becomes an id and a label, in the order the item sends them.
std::vector<MenuEntry> topLevel(GDBusConnection* bus, const TestStatusNotifierWatcher::Item& item) {
    const std::string path = menuPath(bus, item);
    // The empty property-name list asks for all properties of each entry.
    GVariant* reply = call(bus, item, path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, 1, g_variant_new_strv(nullptr, 0)));
    // The reply is (revision, layout); the layout's third field holds the children as variants.
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    std::vector<MenuEntry> entries;
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        // Each child is boxed in a variant and unwrapped to (id, properties, children).
        GVariant* child = g_variant_get_variant(boxed);
        MenuEntry entry{};
        GVariant* properties = nullptr;
        // Passing nullptr skips the nested children. An entry that is neither a separator nor
        // labelled keeps an empty label.
        g_variant_get(child, "(i@a{sv}@av)", &entry.id, &properties, nullptr);
        const gchar* text = nullptr;
        if (g_variant_lookup(properties, "type", "&s", &text) && g_strcmp0(text, "separator") == 0) {
            entry.label = "-";
        } else if (g_variant_lookup(properties, "label", "&s", &text)) {
            entry.label = text;
        }
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
        entries.push_back(entry);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return entries;
}

}  // namespace

// Keeps only the labels of topLevel, so separators appear as "-".
std::vector<std::string> TestStatusNotifierWatcher::menuLabels(const Item& item) {
    std::vector<std::string> labels;
    for (const auto& entry : topLevel(_state->bus, item)) {
        labels.push_back(entry.label);
    }
    return labels;
}

// Sends Event(id, "clicked", int32 0, timestamp 0) to the first top-level entry with this label.
// The menu path is read a second time for that call. An unknown label throws.
void TestStatusNotifierWatcher::click(const Item& item, const std::string& label) {
    for (const auto& entry : topLevel(_state->bus, item)) {
        if (entry.label == label) {
            const std::string path = menuPath(_state->bus, item);
            g_variant_unref(call(_state->bus, item, path.c_str(), "com.canonical.dbusmenu", "Event",
                                 g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0u)));
            return;
        }
    }
    throw std::runtime_error("no menu entry " + label);
}

}  // namespace windows::window::testing
