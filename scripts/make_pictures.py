#!/usr/bin/env python3
"""Draws the window pictures into resources/pictures/ with the standard
library only: soft, seamlessly tiling backgrounds for bkpic/ (main window) and
typepic/ (typing window), and the right/wrong marks in kpic/ on pure black
(black is left out when a mark is drawn, so the strokes have hard edges).
Run by hand after changing a picture; the results are committed."""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "pictures")


def write_bmp(path, w, h, pixel):
    """24-bit bottom-up BMP; pixel(x, y) -> (r, g, b)."""
    row_pad = (4 - (w * 3) % 4) % 4
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * row_pad
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def write_png(path, w, h, pixel):
    """8-bit RGB PNG; pixel(x, y) -> (r, g, b)."""
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw += bytes(pixel(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


W, H = 200, 150
TAU = 2 * math.pi


def lavender_waves(x, y):
    # Light lavender with two faint waves per tile; periodic in x and y.
    base = mix((246, 241, 253), (236, 228, 250), 0.5 + 0.5 * math.cos(TAU * y / H))
    d = min(abs(((y - 40 - 12 * math.sin(TAU * x / W)) % 75) - 37.5), 37.5)
    return mix(base, (222, 210, 246), max(0.0, 1 - d / 3.0) * 0.6)


def sky_dots(x, y):
    # Pale sky blue, soft light band, small dots on a 25-pixel grid.
    base = mix((238, 246, 255), (224, 238, 252), 0.5 - 0.5 * math.cos(TAU * y / H))
    dx, dy = (x % 25) - 12, (y % 25) - 12
    if dx * dx + dy * dy <= 2:
        return mix(base, (196, 220, 246), 0.7)
    return base


def paper_lines(x, y):
    # Cream notebook paper with faint blue rules every 25 pixels.
    base = (252, 249, 240)
    if y % 25 == 24:
        return (228, 234, 246)
    if x % 100 == 20:
        return (246, 228, 232)
    return base


def mint_diagonal(x, y):
    # Very light mint with soft diagonal stripes (period 50 along x + y).
    t = 0.5 + 0.5 * math.cos(TAU * (x + y) / 50)
    return mix((240, 251, 246), (228, 245, 238), t)


def seg_dist(px, py, ax, ay, bx, by):
    vx, vy, wx, wy = bx - ax, by - ay, px - ax, py - ay
    t = max(0.0, min(1.0, (wx * vx + wy * vy) / (vx * vx + vy * vy)))
    cx, cy = ax + t * vx, ay + t * vy
    return math.hypot(px - cx, py - cy)


def check_mark(x, y):
    px, py = x + 0.5, y + 0.5
    d = min(seg_dist(px, py, 9, 25, 19, 36), seg_dist(px, py, 19, 36, 40, 11))
    return (40, 200, 70) if d <= 3.6 else (0, 0, 0)


def cross_mark(x, y):
    px, py = x + 0.5, y + 0.5
    d = min(seg_dist(px, py, 11, 11, 37, 37), seg_dist(px, py, 37, 11, 11, 37))
    return (225, 45, 45) if d <= 3.6 else (0, 0, 0)


def main():
    for sub in ("bkpic", "typepic", "kpic"):
        os.makedirs(os.path.join(ROOT, sub), exist_ok=True)
    write_bmp(os.path.join(ROOT, "bkpic", "lavender_waves.bmp"), W, H, lavender_waves)
    write_png(os.path.join(ROOT, "bkpic", "sky_dots.png"), W, H, sky_dots)
    write_bmp(os.path.join(ROOT, "typepic", "paper_lines.bmp"), W, H, paper_lines)
    write_png(os.path.join(ROOT, "typepic", "mint_diagonal.png"), W, H, mint_diagonal)
    write_bmp(os.path.join(ROOT, "kpic", "right.bmp"), 48, 48, check_mark)
    write_bmp(os.path.join(ROOT, "kpic", "wrong.bmp"), 48, 48, cross_mark)


if __name__ == "__main__":
    main()
