#!/usr/bin/env python3
"""Draws the browser's icon LXICON: an open book on a blue tile with a
magnifying glass, as PNGs of 16 to 256 pixels (made with the standard library
only, each pixel averaged over a grid of samples) and as the same drawing in SVG.

    make_icon.py [OUT_DIR]    writes lxicon-SIZE.png and lxicon.svg there
"""
import math
import struct
import sys
import zlib

SIZE = 64


def pixel(x, y):
    cx, cy = x + 0.5, y + 0.5
    # Rounded blue tile.
    r = 10
    dx = max(r - cx, 0, cx - (SIZE - r))
    dy = max(r - cy, 0, cy - (SIZE - r))
    if dx * dx + dy * dy > r * r:
        return (0, 0, 0, 0)
    color = (38, 84, 160, 255)
    # Two white pages of an open book.
    if 10 <= cx <= 54 and 14 <= cy <= 46 and abs(cx - 32) > 1.5:
        color = (250, 250, 245, 255)
        # Lines of text on the pages.
        if (int(cy) - 18) % 6 == 0 and 18 <= cy <= 42 and (14 <= cx <= 28 or 36 <= cx <= 50):
            color = (120, 130, 150, 255)
    # Magnifying glass: a ring and a handle.
    d = math.hypot(cx - 40, cy - 38)
    if 7 <= d <= 10:
        color = (235, 170, 40, 255)
    t = ((cx - 47) + (cy - 45)) / 2
    if 0 <= t <= 11 and abs((cx - 47) - (cy - 45)) <= 3.2:
        color = (235, 170, 40, 255)
    return color


def png(width, height, rows):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <rect width="64" height="64" rx="10" fill="#2654a0"/>
  <rect x="10" y="14" width="20.5" height="32" fill="#fafaf5"/>
  <rect x="33.5" y="14" width="20.5" height="32" fill="#fafaf5"/>
  <g stroke="#788296" stroke-width="1">
{lines}  </g>
  <circle cx="40" cy="38" r="8.5" fill="none" stroke="#ebaa28" stroke-width="3"/>
  <line x1="47" y1="45" x2="57" y2="55" stroke="#ebaa28" stroke-width="4.5" stroke-linecap="round"/>
</svg>
"""


def svg():
    lines = ""
    for y in range(18, 43, 6):
        for x1, x2 in ((14, 29), (36, 51)):
            lines += '    <line x1="%d" y1="%d.5" x2="%d" y2="%d.5"/>\n' % (x1, y, x2, y)
    return SVG.format(lines=lines)


SIZES = (16, 24, 32, 48, 64, 128, 256)


def sampled(x, y, size, n=4):
    """The drawing's colour at pixel (x, y) of a size-pixel icon, averaged."""
    scale = SIZE / size
    acc = [0.0, 0.0, 0.0, 0.0]
    for i in range(n):
        for j in range(n):
            # pixel() takes the top-left corner of a 1x1 cell of the 64 grid.
            px = (x + (i + 0.5) / n) * scale - 0.5
            py = (y + (j + 0.5) / n) * scale - 0.5
            r, g, b, a = pixel(px, py)
            acc[0] += r * a
            acc[1] += g * a
            acc[2] += b * a
            acc[3] += a
    alpha = acc[3] / (n * n)
    if acc[3] == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(c / acc[3])) for c in acc[:3]) + (int(round(alpha)),)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    for size in SIZES:
        rows = [[sampled(x, y, size) for x in range(size)] for y in range(size)]
        with open("%s/lxicon-%d.png" % (out, size), "wb") as f:
            f.write(png(size, size, rows))
    with open(out + "/lxicon.svg", "w") as f:
        f.write(svg())


if __name__ == "__main__":
    main()
