#!/usr/bin/python3
"""Talks to a running GNOME Shell on the session bus as the tests need it.

Input goes in through mutter's remote-desktop service
(org.gnome.Mutter.RemoteDesktop): a keyboard and a pointer the compositor
handles as any other device's, so that the shell's own key bindings and its
notification banners get them as they would a user's.

    gnome_shell.py key shift+grave[,return...]   presses and releases each chord
    gnome_shell.py click X Y                      moves the pointer there, clicks
    gnome_shell.py click-at CODE                  clicks where CODE says, [x, y]
    gnome_shell.py eval CODE                      prints the value of CODE (JSON)

eval needs a shell started with --unsafe-mode (the test's own look at the
shell's state; the program never uses it).
"""
import json
import sys
import time

from gi.repository import Gio, GLib

KEYSYMS = {"shift": 0xffe1, "control": 0xffe3, "alt": 0xffe9, "super": 0xffeb,
           "return": 0xff0d, "escape": 0xff1b, "tab": 0xff09, "grave": 0x60}
BTN_LEFT = 0x110  # linux/input-event-codes.h
SESSION_IFACE = "org.gnome.Mutter.RemoteDesktop.Session"


def keysym(name):
    name = name.lower()
    if name in KEYSYMS:
        return KEYSYMS[name]
    if len(name) == 1:
        return ord(name)
    raise SystemExit(f"unknown key {name}")


def shell_eval(bus, code):
    ok, out = bus.call_sync("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                            GLib.Variant("(s)", (code,)), GLib.VariantType("(bs)"),
                            Gio.DBusCallFlags.NONE, 5000, None).unpack()
    if not ok:
        raise SystemExit(f"the shell could not run {code}: {out}")
    return json.loads(out) if out else None


class RemoteInput:
    def __init__(self, bus):
        self.bus = bus
        self.session = self.call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                                 "CreateSession", None, "(o)").unpack()[0]
        self.call(self.session, SESSION_IFACE, "Start")
        self.keyboard_used = False

    def call(self, path, iface, method, args=None, reply=None):
        return self.bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, iface, method, args,
                                  GLib.VariantType(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, 5000, None)

    def notify(self, method, signature, *values):
        self.call(self.session, SESSION_IFACE, method, GLib.Variant(signature, values))

    def key(self, sym, pressed):
        self.notify("NotifyKeyboardKeysym", "(ub)", sym, pressed)
        time.sleep(0.02)

    def chords(self, text):
        if not self.keyboard_used:
            # A new keyboard: Xwayland takes its keymap with the first key,
            # which the X11 clients never see. A lone Shift goes first.
            self.key(KEYSYMS["shift"], True)
            self.key(KEYSYMS["shift"], False)
            time.sleep(0.3)
            self.keyboard_used = True
        for chord in text.split(","):
            syms = [keysym(k) for k in chord.split("+")]
            for s in syms:
                self.key(s, True)
            for s in reversed(syms):
                self.key(s, False)
            time.sleep(0.1)

    def click(self, x, y):
        # From the bottom left corner, where a long enough move ends (the
        # top left one is the shell's hot corner, whose barriers would hold
        # the pointer on the top edge), then to the spot.
        self.notify("NotifyPointerMotionRelative", "(dd)", -100000.0, 100000.0)
        time.sleep(0.05)
        px, py = shell_eval(self.bus, "global.get_pointer().slice(0, 2)")
        self.notify("NotifyPointerMotionRelative", "(dd)", x - px, y - py)
        time.sleep(0.3)
        self.notify("NotifyPointerButton", "(ib)", BTN_LEFT, True)
        time.sleep(0.05)
        self.notify("NotifyPointerButton", "(ib)", BTN_LEFT, False)
        time.sleep(0.1)

    def place(self, code):
        # The panel makes room for its screen-sharing indicator once the
        # remote session has started: a place is taken when two looks a
        # moment apart agree.
        last = None
        for _ in range(50):
            here = shell_eval(self.bus, code)
            if here is not None and here == last:
                return here
            last = here
            time.sleep(0.2)
        raise SystemExit(f"no place to click: {code} gave {last}")

    def stop(self):
        self.call(self.session, SESSION_IFACE, "Stop")


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    args = sys.argv[1:]
    if args[:1] == ["eval"] and len(args) == 2:
        print(json.dumps(shell_eval(bus, args[1]), ensure_ascii=False))
        return
    remote = RemoteInput(bus)
    try:
        while args:
            what = args.pop(0)
            if what == "key" and args:
                remote.chords(args.pop(0))
            elif what == "click" and len(args) >= 2:
                remote.click(float(args.pop(0)), float(args.pop(0)))
            elif what == "click-at" and args:
                remote.click(*(float(v) for v in remote.place(args.pop(0))))
            else:
                raise SystemExit(f"usage: {sys.argv[0]} key CHORDS | click X Y | click-at CODE | eval CODE")
    finally:
        remote.stop()


main()
