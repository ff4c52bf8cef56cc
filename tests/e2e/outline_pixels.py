#!/usr/bin/python3
"""Watches the outline that the program flies between its dialog and the
tray, as the screen shows it: every few milliseconds, for each viewable
override-redirect top-level window of the program (the outline is one),
where the window is, whether the X server's bounding shape leaves its inside
out, and what the screen shows of it compared with the screen before (a
picture of the root window taken at the start: with a compositing manager,
what the compositor drew). One JSON object a line:

  {"t": ms, "id": window, "geometry": [x, y, w, h], "shaped": bool,
   "points": n, "filled": n, "filled_at": ["x,y rrggbb", ...], "highlight": n}

  shaped: no rectangle of the window's bounding shape holds the middle of
    the window (a window without a shape of its own is its whole rectangle).
  points, filled: of a grid of points inside the line, how many show
    neither what was there before nor the outline's colour.
  highlight: how many more pixels of the window's rectangle show the
    outline's colour than before.

    outline_pixels.py <id base> <id mask> <output file> <outline colour 0xRRGGBB>

The program's windows are those whose id & mask == base (the server hands
out ids per client). "ready" is the first line, written once the picture of
the screen before has been taken; the watch ends when a file named as the
output file with ".stop" added appears (or after two minutes).
"""
import ctypes
import json
import os
import sys
import time

LINE = 2  # width of the program's outline

x = ctypes.CDLL("libX11.so.6")
xext = ctypes.CDLL("libXext.so.6")


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]
x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
x.XGetImage.restype = ctypes.POINTER(XImage)
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x.XFree.argtypes = [ctypes.c_void_p]
xext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A window may go away between the look at the tree and the look at it.
ignore_errors = ERROR_HANDLER(lambda d, e: 0)
x.XSetErrorHandler(ignore_errors)

ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2
IS_VIEWABLE = 2
SHAPE_BOUNDING = 0


class Picture:
    """A ZPixmap image of part of the root window (32 bits a pixel)."""

    def __init__(self, display, root, x0, y0, w, h):
        self.x0, self.y0, self.w, self.h = x0, y0, w, h
        img = x.XGetImage(display, root, x0, y0, w, h, ALL_PLANES, Z_PIXMAP)
        if not img:
            raise RuntimeError("XGetImage failed")
        im = img.contents
        if im.bits_per_pixel != 32:
            raise RuntimeError("expected 32 bits a pixel, got %d" % im.bits_per_pixel)
        self.stride = im.bytes_per_line
        self.data = ctypes.string_at(im.data, self.stride * h)
        x.XFree(im.data)
        x.XFree(img)

    def count(self, x0, y0, x1, y1, colour):
        """How many pixels of the rectangle are of the colour (0xRRGGBB)."""
        bgr = bytes([colour & 255, (colour >> 8) & 255, (colour >> 16) & 255])
        patterns = (bgr + b"\x00", bgr + b"\xff")
        n = 0
        for py in range(y0, y1):
            o = (py - self.y0) * self.stride + (x0 - self.x0) * 4
            row = self.data[o:o + (x1 - x0) * 4]
            n += sum(row.count(p) for p in patterns)
        return n

    def pixel(self, px, py):
        o = (py - self.y0) * self.stride + (px - self.x0) * 4
        b, g, r = self.data[o], self.data[o + 1], self.data[o + 2]
        return (r << 16) | (g << 8) | b


def children(display, root):
    r, p = ctypes.c_ulong(), ctypes.c_ulong()
    kids = ctypes.POINTER(ctypes.c_ulong)()
    n = ctypes.c_uint()
    if not x.XQueryTree(display, root, ctypes.byref(r), ctypes.byref(p), ctypes.byref(kids), ctypes.byref(n)):
        return []
    out = [kids[i] for i in range(n.value)]
    if kids:
        x.XFree(kids)
    return out


def shape_holds(display, win, px, py):
    """True when the window's bounding shape holds (px, py), window-relative."""
    count, ordering = ctypes.c_int(), ctypes.c_int()
    rects = xext.XShapeGetRectangles(display, win, SHAPE_BOUNDING, ctypes.byref(count), ctypes.byref(ordering))
    holds = False
    for i in range(count.value):
        rc = rects[i]
        if rc.x <= px < rc.x + rc.width and rc.y <= py < rc.y + rc.height:
            holds = True
    if rects:
        x.XFree(rects)
    return holds


def grid(a, b, n):
    """n points spread evenly over [a, b)."""
    if b - a <= 0:
        return []
    return sorted({a + (b - a) * (2 * i + 1) // (2 * n) for i in range(n)})


def near(a, b, tolerance=24):
    return all(abs(((a >> s) & 255) - ((b >> s) & 255)) <= tolerance for s in (0, 8, 16))


def main():
    base, mask, out_path = int(sys.argv[1], 0), int(sys.argv[2], 0), sys.argv[3]
    highlight = int(sys.argv[4], 0)
    stop = out_path + ".stop"
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    root = x.XDefaultRootWindow(display)
    ra = XWindowAttributes()
    x.XGetWindowAttributes(display, root, ctypes.byref(ra))
    before = Picture(display, root, 0, 0, ra.width, ra.height)
    start = time.monotonic()
    with open(out_path, "w", buffering=1) as out:
        out.write("ready\n")
        while not os.path.exists(stop) and time.monotonic() - start < 120:
            for win in children(display, root):
                if win & mask != base:
                    continue
                a = XWindowAttributes()
                if not x.XGetWindowAttributes(display, win, ctypes.byref(a)):
                    continue
                if a.map_state != IS_VIEWABLE or not a.override_redirect:
                    continue
                # The whole window in one picture, clipped to the screen.
                x0, y0 = max(a.x, 0), max(a.y, 0)
                x1, y1 = min(a.x + a.width, ra.width), min(a.y + a.height, ra.height)
                if x1 - x0 < 1 or y1 - y0 < 1:
                    continue
                now = Picture(display, root, x0, y0, x1 - x0, y1 - y0)
                # Inside the line, a grid of points: each shows what was
                # there before, or the outline itself (a compositor may show
                # the screen a step behind the window's place).
                inner = (max(a.x + LINE + 1, x0), max(a.y + LINE + 1, y0),
                         min(a.x + a.width - LINE - 1, x1), min(a.y + a.height - LINE - 1, y1))
                points = [(px, py) for py in grid(inner[1], inner[3], 5) for px in grid(inner[0], inner[2], 5)]
                filled = [(px, py) for px, py in points
                          if not near(now.pixel(px, py), before.pixel(px, py)) and not near(now.pixel(px, py), highlight)]
                # The outline's own colour where it was not before.
                shown = max(0, now.count(x0, y0, x1, y1, highlight) - before.count(x0, y0, x1, y1, highlight))
                cx, cy = a.width // 2, a.height // 2
                out.write(json.dumps({"t": round((time.monotonic() - start) * 1000), "id": win,
                                      "geometry": [a.x, a.y, a.width, a.height],
                                      "shaped": not shape_holds(display, win, cx, cy),
                                      "points": len(points), "filled": len(filled),
                                      "filled_at": ["%d,%d %06x" % (px, py, now.pixel(px, py)) for px, py in filled[:3]],
                                      "highlight": shown}) + "\n")
            time.sleep(0.004)


if __name__ == "__main__":
    main()
