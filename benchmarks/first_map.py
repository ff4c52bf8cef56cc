#!/usr/bin/env python3
"""Runs a program and prints how long it took, in ms, from its exec to the
first map of a top-level window whose title is the one given; then ends it.
  first_map.py <title> <command...>
The X server's MapNotify for the window manager's frame (a child of the
root) is read as it comes (SubstructureNotify on the root); the frame is
the program's when the window it holds bears the title."""
import ctypes
import os
import select
import signal
import subprocess
import sys
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x.XFree.argtypes = [ctypes.c_void_p]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
x.XSetErrorHandler.argtypes = [ErrorHandler]
ignore_errors = ErrorHandler(lambda d, e: 0)  # a window gone while read
x.XSetErrorHandler(ignore_errors)


def named(d, w, title, depth=0):
    """True when w or a window below it (the frame's client) bears title."""
    name = ctypes.c_char_p()
    if x.XFetchName(d, w, ctypes.byref(name)) and name.value is not None:
        found = name.value == title
        x.XFree(name)
        if found:
            return True
    if depth >= 3:
        return False
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x.XQueryTree(d, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(n)):
        return False
    kids = [children[i] for i in range(n.value)]
    if children:
        x.XFree(children)
    return any(named(d, k, title, depth + 1) for k in kids)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: first_map.py <title> <command...>")
    title = sys.argv[1].encode()
    d = x.XOpenDisplay(None)
    if not d:
        sys.exit("first_map.py: cannot open the display")
    x.XSelectInput(d, x.XDefaultRootWindow(d), SUBSTRUCTURE_NOTIFY_MASK)
    x.XSync(d, 0)
    fd = x.XConnectionNumber(d)
    event = ctypes.create_string_buffer(192)
    start = time.monotonic()
    child = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = None
    try:
        while mapped is None and time.monotonic() - start < 30:
            if not x.XPending(d):
                select.select([fd], [], [], 0.5)
                if child.poll() is not None:
                    break
                continue
            x.XNextEvent(d, event)
            now = time.monotonic()
            if ctypes.c_int.from_buffer(event, 0).value != MAP_NOTIFY:
                continue
            window = ctypes.c_ulong.from_buffer(event, 40).value  # XMapEvent.window
            if named(d, window, title):
                mapped = now
    finally:
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
    if mapped is None:
        sys.exit(f"first_map.py: no window titled {title.decode()} was mapped")
    print(f"{(mapped - start) * 1000:.1f}")


if __name__ == "__main__":
    main()
