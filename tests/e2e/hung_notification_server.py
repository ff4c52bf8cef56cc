#!/usr/bin/python3
"""A notification server that stops answering: it owns
org.freedesktop.Notifications and takes the calls named on its command line
without ever answering them (as a server hung in a long paint, or stopped
under a debugger, does); the other calls it answers as a server with actions
and body markup does. Each call taken is printed, one name a line.

    hung_notification_server.py GetCapabilities,Notify,CloseNotification

Debian ships no notification server that can be told to hang.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
IFACE = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, hung):
        super().__init__(bus, PATH)
        self._hung = hung
        self._next_id = 0
        self._held = []  # the answers never given

    def _take(self, name, answer, value):
        print(name, flush=True)
        if name in self._hung:
            self._held.append(answer)
        else:
            answer(value)

    @dbus.service.method(IFACE, in_signature="", out_signature="as",
                         async_callbacks=("answer", "error"))
    def GetCapabilities(self, answer, error):
        self._take("GetCapabilities", answer, ["actions", "body", "body-markup"])

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("answer", "error"))
    def Notify(self, app, replaces, icon, summary, body, actions, hints, expire, answer, error):
        self._next_id = replaces or self._next_id + 1
        self._take("Notify", answer, dbus.UInt32(self._next_id))

    @dbus.service.method(IFACE, in_signature="u", out_signature="",
                         async_callbacks=("answer", "error"))
    def CloseNotification(self, nid, answer, error):
        self._take("CloseNotification", lambda _: answer(), None)

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("hung", "velmarind-tests", "1", "1.2")


def main():
    hung = set(sys.argv[1].split(",")) if len(sys.argv) > 1 else set()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus)
    Server(bus, hung)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
