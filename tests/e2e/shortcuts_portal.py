#!/usr/bin/python3
"""The desktop's GlobalShortcuts portal, for the desktop end-to-end test: owns
org.freedesktop.portal.Desktop on the session bus and serves org.freedesktop.portal.GlobalShortcuts
(CreateSession, BindShortcuts, Activated) as xdg-desktop-portal does, granting every shortcut with its
preferred trigger (with --refuse, the user cancels every binding instead). Prints "ready", then
"created SESSION", "bound SESSION ID TRIGGER" for every shortcut bound and "closed SESSION" for every
session closed. A line "activate ID" on standard input presses the shortcut
ID of every session that bound it. Ends on SIGTERM."""
import signal
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PATH = "/org/freedesktop/portal/desktop"
XML = """<node>
<interface name="org.freedesktop.portal.GlobalShortcuts">
  <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="BindShortcuts">
    <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
  </method>
  <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
  <property name="version" type="u" access="read"/>
</interface>
<interface name="org.freedesktop.portal.Session"><method name="Close"/></interface>
</node>"""

bus = None
node = None
sessions = {}  # session path -> {shortcut id: trigger}
objects = {}  # session path -> registration id


def request_path(sender, token):
    return "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)


REFUSE = "--refuse" in sys.argv[1:]


def respond(sender, path, results, code=0):
    # The Response comes after the call's reply, as the portal sends it once the desktop decided.
    def send():
        bus.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                        GLib.Variant("(ua{sv})", (code, results)))
        return False

    GLib.idle_add(send)


def on_session_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "Close" and path in sessions:
        del sessions[path]
        connection.unregister_object(objects.pop(path))
        print("closed", path, flush=True)
    invocation.return_value(None)


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "CreateSession":
        options = parameters.unpack()[0]
        handle = request_path(sender, options["handle_token"])
        session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"), options["session_handle_token"])
        sessions[session] = {}
        objects[session] = connection.register_object(session, node.interfaces[1], on_session_call, None, None)
        print("created", session, flush=True)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        respond(sender, handle, {"session_handle": GLib.Variant("s", session)})
    elif method == "BindShortcuts":
        session, shortcuts, _parent, options = parameters.unpack()
        handle = request_path(sender, options["handle_token"])
        if session not in sessions:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such session")
            return
        if REFUSE:
            invocation.return_value(GLib.Variant("(o)", (handle,)))
            respond(sender, handle, {}, 1)
            return
        bound = []
        for shortcut_id, properties in shortcuts:
            trigger = properties.get("preferred_trigger", "")
            sessions[session][shortcut_id] = trigger
            print("bound", session, shortcut_id, trigger, flush=True)
            bound.append((shortcut_id, {"description": GLib.Variant("s", properties.get("description", "")),
                                        "trigger_description": GLib.Variant("s", trigger)}))
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        respond(sender, handle, {"shortcuts": GLib.Variant("a(sa{sv})", bound)})
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def on_get(connection, sender, path, interface, name):
    return GLib.Variant("u", 1)


def on_input(channel, condition):
    line = sys.stdin.readline()
    if not line:
        return False
    words = line.split()
    if len(words) == 2 and words[0] == "activate":
        for session, shortcuts in sessions.items():
            if words[1] in shortcuts:
                bus.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated",
                                GLib.Variant("(osta{sv})", (session, words[1], int(time.time() * 1000), {})))
        bus.flush_sync(None)
        print("activated", words[1], flush=True)
    return True


def main():
    global bus, node
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    bus.register_object(PATH, node.interfaces[0], on_call, on_get, None)

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("name lost", flush=True)
        sys.exit(1)

    Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, acquired,
                                   lost)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN,
                      on_input)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


main()
