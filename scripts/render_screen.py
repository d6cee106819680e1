#!/usr/bin/python3
"""Draws a tmux pane, as `capture-pane -p -e` writes it, into a PNG with a PC console font.

usage: render_screen.py CAPTURE OUTPUT.png FONT.psf.gz... [--cursor COLUMN,ROW] [--scale N]

Only the standard library: the fonts are Linux console fonts of one size (PSF 1 or 2, with
their Unicode tables), each glyph taken from the first that has it; the colours are those of a
PC's text adapter, and the PNG is written by hand.
"""
import argparse
import gzip
import re
import struct
import sys
import zlib

# ANSI colour numbers 0-15 as a PC shows them.
PALETTE = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
DEFAULT_FG, DEFAULT_BG = 7, 0
MARGIN = 8  # pixels of background around the screen, before scaling
# Glyphs that console fonts keep under a neighbouring code point.
ALIASES = {"\u25ba": "\u25b6", "\u25c4": "\u25c0"}


class Font:
    def __init__(self, path):
        data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
        if data[:2] == b"\x36\x04":
            mode, self.height = data[2], data[3]
            self.width, count, offset, size = 8, 512 if mode & 1 else 256, 4, data[3]
            table, has_table = data[offset + count * size:], mode & 2
            self.glyphs = [data[offset + i * size:offset + (i + 1) * size] for i in range(count)]
            self.map = self._psf1_table(table) if has_table else {}
        elif data[:4] == b"\x72\xb5\x4a\x86":
            _, header, flags, count, size, self.height, self.width = struct.unpack(
                "<7I", data[4:32])
            self.glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
            self.map = self._psf2_table(data[header + count * size:]) if flags & 1 else {}
        else:
            sys.exit(f"render_screen: {path} is not a PSF font")
        self.row_bytes = (self.width + 7) // 8

    @staticmethod
    def _psf1_table(table):
        mapping, glyph, i = {}, 0, 0
        while i + 1 < len(table):
            value = table[i] | table[i + 1] << 8
            i += 2
            if value == 0xFFFF:
                glyph += 1
            elif value == 0xFFFE:  # sequences follow; single code points are enough here
                while i + 1 < len(table) and (table[i] | table[i + 1] << 8) != 0xFFFF:
                    i += 2
            else:
                mapping.setdefault(chr(value), glyph)
        return mapping

    @staticmethod
    def _psf2_table(table):
        mapping = {}
        for glyph, entry in enumerate(table.split(b"\xff")):
            for ch in entry.split(b"\xfe")[0].decode("utf-8", "replace"):
                mapping.setdefault(ch, glyph)
        return mapping

    def bits(self, ch):
        """The glyph's rows, as lists of booleans; None when the font lacks it."""
        index = self.map.get(ch, ord(ch) if not self.map and ord(ch) < len(self.glyphs) else None)
        if index is None:
            return None
        glyph = self.glyphs[index]
        rows = []
        for y in range(self.height):
            line = glyph[y * self.row_bytes:(y + 1) * self.row_bytes]
            value = int.from_bytes(line, "big")
            rows.append([bool(value >> (self.row_bytes * 8 - 1 - x) & 1) for x in range(self.width)])
        return rows


class Fonts:
    """Several fonts of one size as one: a glyph comes from the first that has it."""

    def __init__(self, paths):
        self.fonts = [Font(path) for path in paths]
        self.width, self.height = self.fonts[0].width, self.fonts[0].height
        for path, font in zip(paths, self.fonts):
            if (font.width, font.height) != (self.width, self.height):
                sys.exit(f"render_screen: {path} is not {self.width} x {self.height}")

    def bits(self, ch):
        for candidate in (ch, ALIASES.get(ch)):
            for font in self.fonts:
                if candidate and (rows := font.bits(candidate)) is not None:
                    return rows
        return None


class Cell:
    __slots__ = ("ch", "fg", "bg", "bold", "underline", "reverse")

    def __init__(self, ch=" ", fg=None, bg=None, bold=False, underline=False, reverse=False):
        self.ch, self.fg, self.bg = ch, fg, bg
        self.bold, self.underline, self.reverse = bold, underline, reverse


SGR = re.compile(r"\x1b\[([0-9;:]*)m")


# The SGR codes that set or clear one attribute of the pen.
FLAGS = {1: ("bold", True), 22: ("bold", False), 4: ("underline", True),
         24: ("underline", False), 7: ("reverse", True), 27: ("reverse", False),
         39: ("fg", None), 49: ("bg", None)}
# The colour ranges: first code, pen attribute, colour number of the first code.
COLOURS = [(30, "fg", 0), (90, "fg", 8), (40, "bg", 0), (100, "bg", 8)]


def apply_sgr(pen, parameters):
    codes = [int(p) if p else 0 for p in re.split("[;:]", parameters)] if parameters else [0]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            pen.update(fg=None, bg=None, bold=False, underline=False, reverse=False)
        elif code in FLAGS:
            name, value = FLAGS[code]
            pen[name] = value
        elif code in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            pen["fg" if code == 38 else "bg"] = codes[i + 2] if codes[i + 2] < 16 else None
            i += 2
        else:
            for first, name, colour in COLOURS:
                if first <= code <= first + 7:
                    pen[name] = code - first + colour
        i += 1


def parse(capture, columns, rows):
    pen = dict(fg=None, bg=None, bold=False, underline=False, reverse=False)
    screen = []
    for line in capture.split("\n")[:rows]:
        cells, at = [], 0
        for match in SGR.finditer(line):
            cells += [Cell(ch, **pen) for ch in line[at:match.start()] if ch >= " "]
            apply_sgr(pen, match.group(1))
            at = match.end()
        cells += [Cell(ch, **pen) for ch in line[at:] if ch >= " "]
        screen.append((cells + [Cell(**pen) for _ in range(columns)])[:columns])
    while len(screen) < rows:
        screen.append([Cell() for _ in range(columns)])
    return screen


def colours(cell):
    fg = DEFAULT_FG if cell.fg is None else cell.fg
    bg = DEFAULT_BG if cell.bg is None else cell.bg
    if cell.bold and fg < 8:
        fg += 8
    return (bg, fg) if cell.reverse else (fg, bg)


def draw(screen, font, cursor):
    width = len(screen[0]) * font.width + 2 * MARGIN
    height = len(screen) * font.height + 2 * MARGIN
    pixels = [bytearray([DEFAULT_BG]) * width for _ in range(height)]
    missing = set()
    for row, cells in enumerate(screen):
        for column, cell in enumerate(cells):
            fg, bg = colours(cell)
            rows = font.bits(cell.ch)
            if rows is None:
                missing.add(cell.ch)
                rows = font.bits("?")
            if cell.underline or cursor == (column, row):
                rows = rows[:-2] + [[True] * font.width] * 2
            top, left = MARGIN + row * font.height, MARGIN + column * font.width
            for y, bits in enumerate(rows):
                line = pixels[top + y]
                for x, on in enumerate(bits):
                    line[left + x] = fg if on else bg
    for ch in sorted(missing):
        print(f"render_screen: the font has no glyph for U+{ord(ch):04X}", file=sys.stderr)
    return pixels, bool(missing)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def write_png(path, pixels, scale):
    height, width = len(pixels) * scale, len(pixels[0]) * scale
    raw = bytearray()
    for line in pixels:
        wide = bytes(b for b in line for _ in range(scale))
        for _ in range(scale):
            raw += b"\x00" + wide
    header = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)  # 8-bit palette
    palette = b"".join(bytes(colour) for colour in PALETTE)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette) +
                  chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("capture")
    parser.add_argument("output")
    parser.add_argument("fonts", nargs="+")
    parser.add_argument("--cursor", help="COLUMN,ROW of a visible cursor, 0-based")
    parser.add_argument("--scale", type=int, default=2)
    parser.add_argument("--size", default="80x25", help="COLUMNSxROWS")
    args = parser.parse_args()
    columns, rows = (int(n) for n in args.size.split("x"))
    cursor = tuple(int(n) for n in args.cursor.split(",")) if args.cursor else None
    with open(args.capture, encoding="utf-8") as text:
        screen = parse(text.read(), columns, rows)
    pixels, incomplete = draw(screen, Fonts(args.fonts), cursor)
    write_png(args.output, pixels, args.scale)
    return 1 if incomplete else 0


if __name__ == "__main__":
    sys.exit(main())
