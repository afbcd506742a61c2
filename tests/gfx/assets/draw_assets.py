#!/usr/bin/env python3
"""Draws the test pictures of the graphics library's tests: a mode-like screen (320 x 240) with the light
bar's 18 unlit lamp segments, the lit lamp pictures that fit over them, and a small lamp symbol. Plain Python,
no imaging library: each picture is a list of rows of (r, g, b) written as an RGB PNG."""
import struct
import sys
import zlib
from pathlib import Path

GROUND = (0x2B, 0x33, 0x3E)
LINE = (0xB8, 0xC0, 0xC8)
OUTLINE = (0x5A, 0x64, 0x70)
UNLIT = (0x80, 0x84, 0x88)
PANEL = (0x3A, 0x44, 0x52)
LIT = (0xFF, 0x8C, 0x1A)
LIT_CORE = (0xFF, 0xD0, 0x60)

# Lamp index: (x, y, w, h, shape); shape names the chamfered corner of a corner lamp.
LAMPS = [(58, 102, 10, 34, None), (58, 138, 30, 24, "lower_left")] + \
        [(90 + 24 * i, 152, 22, 10, None) for i in range(6)] + \
        [(234, 138, 30, 24, "lower_right"), (254, 102, 10, 34, None), (234, 76, 30, 24, "upper_right")] + \
        [(210 - 24 * i, 76, 22, 10, None) for i in range(6)] + [(58, 76, 30, 24, "upper_left")]


def canvas(w, h, colour):
    return [[colour] * w for _ in range(h)]


def rect(pic, x1, y1, x2, y2, colour):
    for y in range(max(y1, 0), min(y2, len(pic) - 1) + 1):
        for x in range(max(x1, 0), min(x2, len(pic[0]) - 1) + 1):
            pic[y][x] = colour


def in_corner_shape(x, y, w, h, shape):
    """A corner lamp: an L of two 10-pixel bars with the outer corner cut off diagonally."""
    fx = x if shape in ("lower_left", "upper_left") else w - 1 - x
    fy = y if shape in ("upper_left", "upper_right") else h - 1 - y
    if fx >= 10 and fy >= 10:
        return False
    return fx + fy >= 6


def lamp(w, h, shape, body, core, ground):
    pic = canvas(w, h, ground)
    for y in range(h):
        for x in range(w):
            if shape is None or in_corner_shape(x, y, w, h, shape):
                edge = x in (0, w - 1) or y in (0, h - 1)
                pic[y][x] = body if edge or shape is not None else core
    if shape is None:
        return pic
    # The corner lamps get a lighter inner line, two pixels in from their outer edges.
    for y in range(h):
        for x in range(w):
            if in_corner_shape(x, y, w, h, shape) and not all(
                    in_corner_shape(x + dx, y + dy, w, h, shape)
                    for dx in (-2, 0, 2) for dy in (-2, 0, 2)
                    if 0 <= x + dx < w and 0 <= y + dy < h):
                continue
            if in_corner_shape(x, y, w, h, shape):
                pic[y][x] = core
    return pic


def background():
    pic = canvas(320, 240, GROUND)
    rect(pic, 0, 45, 319, 45, LINE)
    rect(pic, 50, 68, 271, 169, OUTLINE)
    rect(pic, 53, 71, 268, 166, GROUND)
    for x, y, w, h, shape in LAMPS:
        part = lamp(w, h, shape, UNLIT, UNLIT, GROUND)
        for dy in range(h):
            for dx in range(w):
                pic[y + dy][x + dx] = part[dy][dx]
    rect(pic, 4, 188, 315, 235, PANEL)
    for x, y in ((4, 188), (315, 188), (4, 235), (315, 235)):
        pic[y][x] = GROUND
    return pic


def sos_symbol(colour):
    pic = canvas(25, 17, (0, 0, 0))
    rect(pic, 2, 4, 12, 12, colour)
    for i in range(4):
        rect(pic, 15 + 2 * i, 8 - 2 * i, 16 + 2 * i, 8 - 2 * i, colour)
        rect(pic, 15 + 2 * i, 8, 16 + 2 * i, 8, colour)
        rect(pic, 15 + 2 * i, 8 + 2 * i, 16 + 2 * i, 8 + 2 * i, colour)
    return pic


def write_png(path, pic):
    h, w = len(pic), len(pic[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pic)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(out_dir):
    out = Path(out_dir)
    write_png(out / "test_background.png", background())
    write_png(out / "test_lamp_vertical.png", lamp(10, 34, None, LIT, LIT_CORE, GROUND))
    write_png(out / "test_lamp_horizontal.png", lamp(22, 10, None, LIT, LIT_CORE, GROUND))
    for shape in ("lower_left", "lower_right", "upper_right", "upper_left"):
        write_png(out / f"test_lamp_{shape}.png", lamp(30, 24, shape, LIT, LIT_CORE, GROUND))
    write_png(out / "test_red_sos.png", sos_symbol((0xE0, 0x20, 0x20)))


if __name__ == "__main__":
    if sys.argv[1:] in (["-h"], ["--help"]):
        print(__doc__)
        print("usage: draw_assets.py [OUTPUT_DIR]   (default: the folder of this script)")
        sys.exit(0)
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
