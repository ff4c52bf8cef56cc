#!/usr/bin/python3
"""A stand-in for a desktop panel's StatusNotifierWatcher on the session bus.

It owns org.kde.StatusNotifierWatcher, says that a host (a panel showing the
items) is registered, keeps the list of registered items and drops an item
when its owner leaves the bus. Its introspection data lists the properties
too, so that clients reading them through introspection see them.

    status_notifier_watcher.py [--no-host]
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
IFACE = "org.kde.StatusNotifierWatcher"
PROPS = "org.freedesktop.DBus.Properties"

PROPERTIES_XML = """
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus, host_registered):
        super().__init__(bus, PATH)
        self._bus = bus
        self._items = []
        self._host = host_registered
        self._watches = {}

    def _properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self._items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self._host),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(IFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Either a bus name (the item at /StatusNotifierItem) or an object
        # path on the caller's connection.
        if service.startswith("/"):
            entry = sender + service
        else:
            entry = service
        if entry not in self._items:
            self._items.append(entry)
            owner = sender if service.startswith("/") else service
            self._watches[entry] = self._bus.watch_name_owner(
                owner, lambda new_owner, e=entry: new_owner == "" and self._drop(e))
            print("registered", entry, flush=True)
            self.StatusNotifierItemRegistered(entry)

    def _drop(self, entry):
        if entry in self._items:
            self._items.remove(entry)
            watch = self._watches.pop(entry, None)
            if watch is not None:
                watch.cancel()
            print("unregistered", entry, flush=True)
            self.StatusNotifierItemUnregistered(entry)

    @dbus.service.method(IFACE, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        self._host = True
        self.StatusNotifierHostRegistered()

    @dbus.service.signal(IFACE, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(IFACE, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(IFACE, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        props = self._properties()
        if interface != IFACE or name not in props:
            raise dbus.exceptions.DBusException(
                "no property " + name, name="org.freedesktop.DBus.Error.UnknownProperty")
        return props[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._properties() if interface == IFACE else {}

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s",
                         path_keyword="object_path", connection_keyword="connection")
    def Introspect(self, object_path, connection):
        xml = super().Introspect(object_path, connection)
        marker = '<interface name="%s">' % IFACE
        return xml.replace(marker, marker + PROPERTIES_XML, 1)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, "--no-host" not in sys.argv[1:])
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("watching as", name.get_name(), flush=True)
    GLib.MainLoop().run()
    del watcher


if __name__ == "__main__":
    main()
