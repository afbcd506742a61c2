#!/usr/bin/env python3
"""Draws the remote's screen pictures as PNG files: the mode screen's background with the light bar and its
18 unlit lamps, the lit lamp pictures that cover them exactly, the SOS and torch symbols, the good-bye words
and the start screen's word-mark. Plain Python, no imaging library; the letters come from a 5 x 7 block font
defined here. gfx_imgconv turns each PNG into the picture source of the same name.

    draw_pictures.py OUTPUT_DIR
"""
import struct
import sys
import zlib
from pathlib import Path

BLACK = (0, 0, 0)
GROUND = (0x1C, 0x24, 0x30)      # the screen's dark blue-grey
STATUS_LINE = (0x8E, 0x9A, 0xA8)  # the thin line below the status row
HOUSING = (0x34, 0x3E, 0x4C)     # the light bar's housing around the lamps
HOUSING_EDGE = (0x5C, 0x68, 0x78)
INNER = (0x12, 0x18, 0x20)       # inside the housing, under and between the lamps
PANEL = (0x2A, 0x34, 0x42)       # the text panel at the bottom
PANEL_EDGE = (0x48, 0x54, 0x62)
UNLIT = ((0x30, 0x36, 0x3E), (0x50, 0x58, 0x62), (0x5C, 0x64, 0x6E))  # rim, body, centre line
LIT = ((0xC8, 0x5A, 0x08), (0xFF, 0x8A, 0x16), (0xFF, 0xCC, 0x70))
SOS_RED = (0xF0, 0x28, 0x20)
TORCH_GREY = (0xA8, 0xB0, 0xB8)
GOODBYE_GREY = (0xB4, 0xB4, 0xB4)

# The lamps in index order round the outline: (x, y, w, h, corner). A corner lamp names its outer corner.
LAMPS = ([(58, 102, 10, 34, None), (58, 138, 30, 24, "lower_left")] +
         [(90 + 24 * i, 152, 22, 10, None) for i in range(6)] +
         [(234, 138, 30, 24, "lower_right"), (254, 102, 10, 34, None), (234, 76, 30, 24, "upper_right")] +
         [(210 - 24 * i, 76, 22, 10, None) for i in range(6)] +
         [(58, 76, 30, 24, "upper_left")])

# A 5 x 7 block font: each letter is seven rows of five columns, "#" inked.
FONT = {
    " ": ["....."] * 7,
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "6": ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
}


def canvas(w, h, colour):
    return [[colour] * w for _ in range(h)]


def fill(pic, x1, y1, x2, y2, colour):
    for y in range(max(y1, 0), min(y2, len(pic) - 1) + 1):
        for x in range(max(x1, 0), min(x2, len(pic[0]) - 1) + 1):
            pic[y][x] = colour


def rounded(pic, x1, y1, x2, y2, r, colour):
    """A filled rectangle with quarter-circle corners of radius r."""
    for y in range(y1, y2 + 1):
        for x in range(x1, x2 + 1):
            cx = x1 + r if x < x1 + r else (x2 - r if x > x2 - r else x)
            cy = y1 + r if y < y1 + r else (y2 - r if y > y2 - r else y)
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                pic[y][x] = colour


def paste(pic, part, x0, y0):
    for dy, row in enumerate(part):
        for dx, colour in enumerate(row):
            pic[y0 + dy][x0 + dx] = colour


def in_lamp(x, y, w, h, corner):
    """Whether (x, y) of a w x h lamp box belongs to the lamp: straight lamps fill their box; a corner lamp is
    an L of two bars 10 pixels thick whose outer corner is rounded off."""
    if corner is None:
        return True
    fx = x if corner.endswith("left") else w - 1 - x   # distance from the outer vertical side
    fy = y if corner.startswith("upper") else h - 1 - y  # distance from the outer horizontal side
    if fx >= 10 and fy >= 10:
        return False
    r = 9
    if fx < r and fy < r:
        return (r - fx - 0.5) ** 2 + (r - fy - 0.5) ** 2 <= r * r
    return True


def lamp(w, h, corner, colours, ground):
    """A lamp picture: a rim, its body and a brighter line along the middle of each bar."""
    rim, body, centre = colours
    pic = canvas(w, h, ground)
    for y in range(h):
        for x in range(w):
            if not in_lamp(x, y, w, h, corner):
                continue
            inside = all(0 <= x + dx < w and 0 <= y + dy < h and in_lamp(x + dx, y + dy, w, h, corner)
                         for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1)))
            pic[y][x] = body if inside else rim
    # The centre line: along the long axis of a straight lamp, along both bars of a corner lamp.
    for y in range(h):
        for x in range(w):
            if pic[y][x] != body:
                continue
            if corner is None:
                on_line = (x in (w // 2 - 1, w // 2)) if h > w else (y in (h // 2 - 1, h // 2))
            else:
                fx = x if corner.endswith("left") else w - 1 - x
                fy = y if corner.startswith("upper") else h - 1 - y
                on_line = (fx in (4, 5) and fy >= 4) or (fy in (4, 5) and fx >= 4)
            if on_line:
                pic[y][x] = centre
    return pic


def text(pic, x0, y0, words, scale, colour, gap=1):
    """Block letters of 5 x 7 cells, each cell scale x scale pixels, one cell between letters."""
    x = x0
    for ch in words:
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "#":
                    fill(pic, x + col * scale, y0 + row * scale, x + (col + 1) * scale - 1,
                         y0 + (row + 1) * scale - 1, colour)
        x += (5 + gap) * scale
    return x


def text_width(words, scale, gap=1):
    return len(words) * (5 + gap) * scale - gap * scale


def background():
    pic = canvas(320, 240, GROUND)
    fill(pic, 0, 44, 319, 44, STATUS_LINE)
    rounded(pic, 48, 66, 273, 171, 10, HOUSING_EDGE)
    rounded(pic, 50, 68, 271, 169, 9, HOUSING)
    fill(pic, 54, 72, 267, 165, INNER)
    for x, y, w, h, corner in LAMPS:
        paste(pic, lamp(w, h, corner, UNLIT, INNER), x, y)
    rounded(pic, 4, 188, 315, 235, 6, PANEL_EDGE)
    rounded(pic, 5, 189, 314, 234, 5, PANEL)
    return pic


def lamp_symbol(colour):
    """A warning beacon: a dome on a base with three rays on each side."""
    pic = canvas(25, 17, GROUND)
    for y in range(17):
        for x in range(25):
            if (x - 12) ** 2 + ((y - 12) * 1.25) ** 2 <= 36 and y <= 12:
                pic[y][x] = colour
    fill(pic, 5, 13, 19, 15, colour)
    for x1, y1, dx, dy in ((3, 6, -1, -1), (21, 6, 1, -1), (2, 10, -1, 0), (22, 10, 1, 0), (12, 1, 0, -1)):
        for i in range(2):
            pic[y1 + dy * i][x1 + dx * i] = colour
    return pic


def goodbye():
    pic = canvas(161, 65, BLACK)
    for line, y in (("GOOD", 2), ("BYE", 35)):
        w = text_width(line, 4)
        text(pic, (161 - w) // 2, y, line, 4, GOODBYE_GREY)
    return pic


def logo():
    """The start screen: a light bar emblem over the product's word-mark, on black."""
    pic = canvas(320, 240, BLACK)
    rounded(pic, 70, 40, 249, 71, 12, HOUSING_EDGE)
    rounded(pic, 72, 42, 247, 69, 11, HOUSING)
    for i in range(6):
        x = 86 + 26 * i
        paste(pic, lamp(22, 10, None, LIT, HOUSING), x, 51)
    w = text_width("T60", 9)
    text(pic, (320 - w) // 2, 92, "T60", 9, (0xF0, 0xF0, 0xF0))
    fill(pic, 60, 165, 259, 166, LIT[1])
    w = text_width("LIGHTBAR REMOTE", 2)
    text(pic, (320 - w) // 2, 178, "LIGHTBAR REMOTE", 2, (0xC0, 0xC8, 0xD0))
    return pic


def write_png(path, pic):
    h, w = len(pic), len(pic[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pic)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)  # 8-bit RGB
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                           chunk(b"IEND", b""))


PICTURES = {
    "img_background": background,
    "img_logo": logo,
    "img_goodbye": goodbye,
    "img_red_sos": lambda: lamp_symbol(SOS_RED),
    "img_flash_light": lambda: lamp_symbol(TORCH_GREY),
    "img_rectangle_vertical": lambda: lamp(10, 34, None, LIT, INNER),
    "img_rectangle_horizontal": lambda: lamp(22, 10, None, LIT, INNER),
    "img_lower_left": lambda: lamp(30, 24, "lower_left", LIT, INNER),
    "img_lower_right": lambda: lamp(30, 24, "lower_right", LIT, INNER),
    "img_upper_right": lambda: lamp(30, 24, "upper_right", LIT, INNER),
    "img_upper_left": lambda: lamp(30, 24, "upper_left", LIT, INNER),
}


USAGE = "usage: draw_pictures.py OUTPUT_DIR"


def main():
    if sys.argv[1:] in (["-h"], ["--help"]):
        print(__doc__)
        print(USAGE)
        return
    if len(sys.argv) != 2:
        sys.exit(USAGE)
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, draw in PICTURES.items():
        write_png(out / f"{name}.png", draw())


if __name__ == "__main__":
    main()
