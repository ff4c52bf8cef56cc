#!/usr/bin/python3
"""Writes every desktop-notification call and signal on the session bus as
one JSON object a line, as a bus monitor sees them (calls to the well-known
name org.freedesktop.Notifications only):

  {"call": "Notify", "sender": ..., "app": ..., "replaces": n, "icon": ...,
   "summary": ..., "body": ..., "actions": [...], "hints": {...}, "expire": n}
  {"reply": "Notify", "sender": ..., "id": n}      (or "error": name)
  {"call": "CloseNotification", "sender": ..., "id": n}
  {"signal": "ActionInvoked" | "NotificationClosed", "id": n, "arg": ...}

Hint values are plain JSON; image-data becomes [width, height, channels].

    notification_log.py <output file>
"""
import json
import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IFACE = "org.freedesktop.Notifications"


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.UInt16, dbus.Int32, dbus.UInt32,
                          dbus.Int64, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.String):
        return str(value)
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    return str(value)


def hints_of(hints):
    out = {}
    for key, value in hints.items():
        key = str(key)
        if key in ("image-data", "image_data", "icon_data"):
            # (width, height, rowstride, alpha, bits, channels, data)
            out[key] = [int(value[0]), int(value[1]), int(value[5]),
                        len(value[6]) == int(value[2]) * int(value[1])]
        else:
            out[key] = plain(value)
    return out


def main():
    out = open(sys.argv[1], "a", buffering=1, encoding="utf-8")
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    pending = {}

    def write(record):
        out.write(json.dumps(record, ensure_ascii=False) + "\n")

    def on_message(_bus, msg):
        record(msg)
        # A monitor only listens: nothing may be answered.
        return dbus.lowlevel.HANDLER_RESULT_HANDLED

    def record(msg):
        kind = msg.get_type()
        # Calls made to the server's well-known name, as a client makes
        # them: GNOME's notification service hands each on to the shell
        # under the shell's own name, which is not a second bubble.
        if kind == 1 and msg.get_interface() == IFACE and msg.get_destination() == IFACE:  # method call
            args = msg.get_args_list()
            member = msg.get_member()
            if member == "Notify" and len(args) == 8:
                pending[(msg.get_sender(), msg.get_serial())] = member
                write({"call": member, "sender": msg.get_sender(), "app": str(args[0]),
                       "replaces": int(args[1]), "icon": str(args[2]), "summary": str(args[3]),
                       "body": str(args[4]), "actions": [str(a) for a in args[5]],
                       "hints": hints_of(args[6]), "expire": int(args[7])})
            elif member == "CloseNotification" and args:
                write({"call": member, "sender": msg.get_sender(), "id": int(args[0])})
        elif kind in (2, 3):  # method return, error
            key = (msg.get_destination(), msg.get_reply_serial())
            member = pending.pop(key, None)
            if member is None:
                return
            if kind == 2:
                args = msg.get_args_list()
                write({"reply": member, "sender": key[0], "id": int(args[0]) if args else 0})
            else:
                write({"reply": member, "sender": key[0], "error": msg.get_error_name()})
        elif kind == 4 and msg.get_interface() == IFACE:  # signal
            args = msg.get_args_list()
            write({"signal": msg.get_member(), "id": int(args[0]) if args else 0,
                   "arg": plain(args[1]) if len(args) > 1 else None})

    bus.add_message_filter(on_message)
    rules = [
        "type='method_call',interface='%s'" % IFACE,
        "type='method_return'",
        "type='error'",
        "type='signal',interface='%s'" % IFACE,
    ]
    bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.Monitoring", "BecomeMonitor", "asu", (rules, 0))
    write({"monitor": "ready"})
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
