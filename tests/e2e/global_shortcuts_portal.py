#!/usr/bin/python3
"""A stand-in for the desktop's global-shortcuts portal on the session bus.

It owns org.freedesktop.portal.Desktop and offers
org.freedesktop.portal.GlobalShortcuts (version 1) at
/org/freedesktop/portal/desktop as desktops do: CreateSession and
BindShortcuts answer through a Response signal of a request object whose
path is made from the caller's name and its handle_token; the session is an
object with Close. ListShortcuts lists what the program bound before, in
this session or an earlier one, as a desktop keeps it. The shortcuts bound are written, one JSON line a call, to
the log file given. A test presses a bound shortcut through the method
Press(shortcut id) of the interface org.velmarind.test.Portal, which sends
Activated, then Deactivated, as a desktop does on a key press.

How BindShortcuts answers may be chosen: "bind" (the default) binds each
shortcut with its preferred trigger; "empty" answers with success and no
shortcut, as KDE Plasma 5.27's backend does, and binds nothing; "refuse"
answers as a desktop whose user cancelled its dialog (response 1).

    global_shortcuts_portal.py <log file> [bind|empty|refuse]
"""
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.GlobalShortcuts"
REQUEST_IFACE = "org.freedesktop.portal.Request"
SESSION_IFACE = "org.freedesktop.portal.Session"
TEST_IFACE = "org.velmarind.test.Portal"


def sender_part(sender):
    return sender.lstrip(":").replace(".", "_")


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST_IFACE, signature="ua{sv}")
    def Response(self, response, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.path = path
        self._portal = portal
        self.shortcuts = {}

    @dbus.service.method(SESSION_IFACE, in_signature="", out_signature="")
    def Close(self):
        self._portal.log({"call": "Close", "session": self.path})
        self._portal.sessions.pop(self.path, None)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, log_path, binds="bind"):
        super().__init__(bus, PATH)
        self._bus = bus
        self._binds = binds
        self._log_path = log_path
        self.sessions = {}
        self.bound = {}  # shortcut id -> its answer entry, across sessions

    def log(self, record):
        with open(self._log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record, ensure_ascii=False) + "\n")

    def _answer(self, sender, options, results, response=0):
        # The request object lives at a path the caller can know beforehand;
        # the answer comes once the call has returned, as a desktop's does
        # after asking the user.
        token = str(options.get("handle_token", "t%d" % time.monotonic_ns()))
        path = "%s/request/%s/%s" % (PATH, sender_part(sender), token)
        request = Request(self._bus, path)

        def respond():
            request.Response(dbus.UInt32(response), results)
            request.remove_from_connection()
            return False

        GLib.timeout_add(50, respond)
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        token = str(options.get("session_handle_token", "s"))
        path = "%s/session/%s/%s" % (PATH, sender_part(sender), token)
        self.sessions[path] = Session(self._bus, path, self)
        self.log({"call": "CreateSession", "session": path})
        return self._answer(sender, options, dbus.Dictionary({"session_handle": path}, signature="sv"))

    @dbus.service.method(IFACE, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        bound = []
        record = {"call": "BindShortcuts", "session": str(session), "shortcuts": []}
        for shortcut_id, props in shortcuts:
            record["shortcuts"].append({"id": str(shortcut_id),
                                        "description": str(props.get("description", "")),
                                        "preferred_trigger": str(props.get("preferred_trigger", ""))})
            bound.append(dbus.Struct((shortcut_id, dbus.Dictionary({
                "description": props.get("description", ""),
                "trigger_description": props.get("preferred_trigger", "")}, signature="sv"))))
        self.log(record)
        if self._binds == "refuse":
            return self._answer(sender, options, dbus.Dictionary({}, signature="sv"), response=1)
        if self._binds == "empty":
            bound = []
        if str(session) in self.sessions and bound:
            self.sessions[str(session)].shortcuts = {s["id"]: s for s in record["shortcuts"]}
        for entry in bound:
            self.bound[str(entry[0])] = entry
        return self._answer(sender, options, dbus.Dictionary(
            {"shortcuts": dbus.Array(bound, signature="(sa{sv})")}, signature="sv"))

    @dbus.service.method(IFACE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def ListShortcuts(self, session, options, sender=None):
        listed = list(self.bound.values())
        if str(session) in self.sessions:
            self.sessions[str(session)].shortcuts.update(
                {str(e[0]): {"id": str(e[0])} for e in listed})
        self.log({"call": "ListShortcuts", "session": str(session), "listed": [str(e[0]) for e in listed]})
        return self._answer(sender, options, dbus.Dictionary(
            {"shortcuts": dbus.Array(listed, signature="(sa{sv})")}, signature="sv"))

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == IFACE and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException(
            "no property " + name, name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.signal(IFACE, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IFACE, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(TEST_IFACE, in_signature="s", out_signature="u")
    def Press(self, shortcut_id):
        """Presses the shortcut in every session that bound it; returns how many."""
        n = 0
        for path, session in list(self.sessions.items()):
            if shortcut_id in session.shortcuts:
                stamp = dbus.UInt64(time.monotonic_ns() // 1000000)
                self.Activated(dbus.ObjectPath(path), shortcut_id, stamp, dbus.Dictionary({}, signature="sv"))
                self.Deactivated(dbus.ObjectPath(path), shortcut_id, stamp, dbus.Dictionary({}, signature="sv"))
                n += 1
        self.log({"call": "Press", "id": shortcut_id, "sessions": n})
        return dbus.UInt32(n)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    binds = sys.argv[2] if len(sys.argv) > 2 else "bind"
    if binds not in ("bind", "empty", "refuse"):
        sys.exit("usage: global_shortcuts_portal.py <log file> [bind|empty|refuse]")
    portal = Portal(bus, sys.argv[1], binds)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    portal.log({"portal": name.get_name()})
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
