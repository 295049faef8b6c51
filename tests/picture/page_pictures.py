#!/usr/bin/env python3
"""Reads the program's pictures (--png) back and checks them pixel by pixel.

    page_pictures.py ANSIPAGE [--fonts DIR] [--collection DIR]

Each check writes screen files of known content, converts them with the
program to both --html and --png, decodes the PNG here (zlib and the
tests' PNG reader, png_reader.py, not the library that wrote it) and draws the
picture the HTML page describes from the font file itself (a TrueType
reader and rasterizer of this file, not FreeType): every cell of the HTML
page is its glyph, ink in its foreground colour, the rest in its
background. Both must agree on every pixel. Also: the SAUCE record's
fonts (the VGA's nine-pixel cells with their box characters, EGA, CGA,
a font no package has), its aspect, --scale, --thumbnail (a few pixels
averaged here in linear light), the PNG's colour type and bit depth, the
errors (a missing font, a file that is no font, a build's missing pieces),
a 255-column page, the peak memory of a 10,000-row page, and with
--collection every real screen under -m: each picture decodes and has the
size its HTML page implies.

Exit 0 when all agree, 1 with every difference, 77 (skipped) without the
fonts of fonts-pc or a program built without pictures.
"""

import argparse
import os
import re
import resource
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from png_reader import read_png  # noqa: E402

SKIP = 77
FONT_FILES = {"vga8": "Px_IBM_VGA8.ttf", "vga9": "Px_IBM_VGA9.ttf", "ega8": "Px_IBM_EGA8.ttf", "cga": "Px_IBM_CGA.ttf"}
# The cells the fonts' pixels make: the VGA's, the EGA's, the CGA's.
CELLS = {"vga8": (8, 16), "vga9": (9, 16), "ega8": (8, 14), "cga": (8, 8)}

# --- TrueType, read and rasterized here ---


class Font:
    """The glyphs of a TrueType pixel font, drawn at `cell` pixels: each
    pixel is ink when its centre lies inside the glyph's outline
    (non-zero winding)."""

    def __init__(self, path, cell):
        data = open(path, "rb").read()
        count, = struct.unpack(">H", data[4:6])
        tables = {}
        for i in range(count):
            tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            tables[tag] = data[offset:offset + length]
        head, hhea = tables[b"head"], tables[b"hhea"]
        self.units = struct.unpack(">H", head[18:20])[0]
        long_loca = struct.unpack(">h", head[50:52])[0] == 1
        self.ascender, self.descender = struct.unpack(">hh", hhea[4:8])
        metrics = struct.unpack(">H", hhea[34:36])[0]
        self.advance = struct.unpack(">H", tables[b"hmtx"][0:2])[0]
        glyphs = struct.unpack(">H", tables[b"maxp"][4:6])[0]
        loca = tables[b"loca"]
        if long_loca:
            self.loca = struct.unpack(">%dI" % (glyphs + 1), loca[:4 * (glyphs + 1)])
        else:
            self.loca = [2 * v for v in struct.unpack(">%dH" % (glyphs + 1), loca[:2 * (glyphs + 1)])]
        self.glyf = tables[b"glyf"]
        self.cmap = self._cmap(tables[b"cmap"])
        self.width, self.height = cell
        self.step = self.advance // self.width
        assert self.advance == self.step * self.width, "advance is not a whole number of pixels"
        assert self.ascender - self.descender == self.step * self.height, "the font's height is not the cell's"
        self.cache = {}
        del metrics

    @staticmethod
    def _cmap(cmap):
        count, = struct.unpack(">H", cmap[2:4])
        for i in range(count):
            platform, encoding, offset = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
            if (platform, encoding) in ((3, 1), (0, 3)) and struct.unpack(">H", cmap[offset:offset + 2])[0] == 4:
                sub = cmap[offset:]
                segments = struct.unpack(">H", sub[6:8])[0] // 2
                ends = struct.unpack(">%dH" % segments, sub[14:14 + 2 * segments])
                starts = struct.unpack(">%dH" % segments, sub[16 + 2 * segments:16 + 4 * segments])
                deltas = struct.unpack(">%dh" % segments, sub[16 + 4 * segments:16 + 6 * segments])
                ranges_at = 16 + 6 * segments
                ranges = struct.unpack(">%dH" % segments, sub[ranges_at:ranges_at + 2 * segments])
                table = {}
                for s in range(segments):
                    for code in range(starts[s], ends[s] + 1):
                        if code == 0xFFFF:
                            continue
                        if ranges[s] == 0:
                            table[code] = (code + deltas[s]) & 0xFFFF
                        else:
                            at = ranges_at + 2 * s + ranges[s] + 2 * (code - starts[s])
                            index = struct.unpack(">H", sub[at:at + 2])[0]
                            table[code] = (index + deltas[s]) & 0xFFFF if index else 0
                return table
        raise ValueError("no Unicode cmap")

    def _contours(self, index):
        start, end = self.loca[index], self.loca[index + 1]
        if start == end:
            return []
        g = self.glyf[start:end]
        contours, = struct.unpack(">h", g[0:2])
        assert contours >= 0, "composite glyph"
        ends = struct.unpack(">%dH" % contours, g[10:10 + 2 * contours])
        points = ends[-1] + 1
        at = 10 + 2 * contours
        instructions, = struct.unpack(">H", g[at:at + 2])
        at += 2 + instructions
        flags = []
        while len(flags) < points:
            flag = g[at]
            at += 1
            flags.append(flag)
            if flag & 8:
                flags.extend([flag] * g[at])
                at += 1
        coordinates = []
        for short, same in ((2, 16), (4, 32)):
            value, values = 0, []
            for flag in flags:
                if flag & short:
                    delta = g[at]
                    at += 1
                    value += delta if flag & same else -delta
                elif not flag & same:
                    value += struct.unpack(">h", g[at:at + 2])[0]
                    at += 2
                values.append(value)
            coordinates.append(values)
        assert all(flag & 1 for flag in flags), "a curve in a pixel font"
        result, first = [], 0
        for last in ends:
            result.append(list(zip(coordinates[0][first:last + 1], coordinates[1][first:last + 1])))
            first = last + 1
        return result

    def glyph(self, char):
        """Rows of booleans (ink) of the glyph of `char`."""
        if char in self.cache:
            return self.cache[char]
        contours = self._contours(self.cmap.get(ord(char), 0)) if ord(char) in self.cmap else []
        edges = [edge for contour in contours for edge in zip(contour, contour[1:] + contour[:1])]
        rows = []
        for py in range(self.height):
            y = self.ascender - (py + 0.5) * self.step
            # Where the scan line crosses the outline, and which way.
            crossings = [(x0 + (y - y0) * (x1 - x0) / (y1 - y0), 1 if y1 > y0 else -1)
                         for (x0, y0), (x1, y1) in edges if (y0 <= y) != (y1 <= y)]
            row = []
            for px in range(self.width):
                x = (px + 0.5) * self.step
                row.append(sum(way for cross, way in crossings if cross > x) != 0)
            rows.append(row)
        self.cache[char] = rows
        return rows


# --- The HTML page: the cells the picture draws ---


def html_cells(html):
    """(columns, rows of [(char, fg, bg)]) of an HTML page of the program."""
    columns = int(re.search(r"pre\{margin:0;width:(\d+)px", html).group(1)) // 8
    body = html.split("<body><pre>\n", 1)[1].split("</pre></body>", 1)[0]
    unescape = {"&amp;": "&", "&lt;": "<", "&gt;": ">"}
    rows = []
    for line in body.split("\n")[:-1]:
        row = []
        for fg, bg, text in re.findall(r'<span class="f([0-9a-f]{6}) b([0-9a-f]{6})(?: k)?">(.*?)</span>', line):
            text = re.sub("&(amp|lt|gt);", lambda m: unescape[m.group(0)], text)
            row.extend((char, rgb(fg), rgb(bg)) for char in text)
        rows.append(row)
    return columns, rows


def rgb(text):
    return bytes.fromhex(text)


def draw(font, columns, rows):
    """The picture of the cells: rows of pixels as RGB bytes."""
    black = b"\0\0\0"
    blank = [[False] * font.width] * font.height
    picture = []
    for row in rows or [[]]:
        band = [[] for _ in range(font.height)]
        for c in range(columns):
            char, fg, bg = row[c] if c < len(row) else (" ", black, black)
            glyph = font.glyph(char) if c < len(row) else blank
            for y in range(font.height):
                band[y].extend(fg if ink else bg for ink in glyph[y])
        picture.extend(b"".join(line) for line in band)
    return picture


def pixel(row, x):
    return tuple(row[3 * x:3 * x + 3])


# --- Running the program ---


class Checks:
    def __init__(self, ansipage, fonts, folder):
        self.ansipage, self.fonts, self.folder = ansipage, fonts, folder
        self.failures = []
        self.loaded = {}

    def font(self, name):
        if name not in self.loaded:
            self.loaded[name] = Font(os.path.join(self.fonts, FONT_FILES[name]), CELLS[name])
        return self.loaded[name]

    def fail(self, text):
        self.failures.append(text)

    def run(self, options, screen, env=None, file_name="page.ans"):
        """Runs the program on the screen file `screen` (bytes), called
        `file_name`, with `options`; returns (exit code, stderr, outputs by
        extension)."""
        folder = tempfile.mkdtemp(dir=self.folder)
        path = os.path.join(folder, file_name)
        with open(path, "wb") as f:
            f.write(screen)
        done = subprocess.run([self.ansipage, *options, "--", path], capture_output=True,
                              env=dict(os.environ, **(env or {})))
        outputs = {}
        for name in os.listdir(folder):
            if name != file_name:
                with open(os.path.join(folder, name), "rb") as f:
                    outputs[name.rsplit(".", 1)[-1].lower()] = f.read()
        return done.returncode, done.stderr.decode("utf-8", "replace"), outputs

    def picture_of(self, name, options, screen, font, colour=None, depth=None):
        """Converts `screen` to HTML and PNG and compares every pixel with
        the cells of the HTML page drawn in `font`; returns the decoded
        picture, or None."""
        code, errors, outputs = self.run(["-q", "--html", "--png", *options], screen)
        if code != 0 or "htm" not in outputs or "png" not in outputs:
            self.fail("%s: exit %d, outputs %s: %s" % (name, code, sorted(outputs), errors.strip()))
            return None
        columns, rows = html_cells(outputs["htm"].decode("utf-8"))
        width, height, got_colour, got_depth, pixels, palette = read_png(outputs["png"])
        want = draw(font, columns, rows)
        if (width, height) != (len(want[0]) // 3, len(want)):
            self.fail("%s: picture %dx%d, its HTML page's cells make %dx%d" %
                      (name, width, height, len(want[0]) // 3, len(want)))
            return None
        if colour is not None and (got_colour, got_depth) != (colour, depth):
            self.fail("%s: colour type %d, bit depth %d; expected %d, %d" % (name, got_colour, got_depth, colour, depth))
        # The palette holds the colours the pixels use, and no other.
        used = {row[i:i + 3] for row in pixels for i in range(0, len(row), 3)}
        if palette is not None and (len(set(palette)) != len(palette) or set(palette) != used):
            self.fail("%s: %d palette entries for %d colours used" % (name, len(palette), len(used)))
        wrong = [(x, y) for y in range(height) if pixels[y] != want[y]
                 for x in range(width) if pixel(pixels[y], x) != pixel(want[y], x)]
        if wrong:
            x, y = wrong[0]
            self.fail("%s: %d pixels differ, the first at %d,%d (cell %d,%d): %s, the glyph gives %s" %
                      (name, len(wrong), x, y, y // font.height + 1, x // font.width + 1, pixel(pixels[y], x),
                       pixel(want[y], x)))
        return pixels


def sauce(font="", spacing=0, aspect=0, ice=False, width=80):
    """A SAUCE record (after a SUB) of a character file."""
    record = b"SAUCE00" + b" " * 35 + b" " * 20 + b" " * 20 + b"20270101" + struct.pack("<I", 0)
    record += bytes([1, 1]) + struct.pack("<HHHH", width, 25, 0, 0) + bytes([0])
    record += bytes([int(ice) | spacing << 1 | aspect << 3]) + font.encode("ascii").ljust(22, b"\0")
    assert len(record) == 128
    return b"\x1a" + record


# The screens: every attribute byte on several glyphs (box characters whose
# eighth column is ink, and others), and every byte that prints.
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]
SAMPLE_GLYPHS = b"\xdd\xc4\xc5\xda\xb3\xdbA\xb1f\x03 "


def every_attribute():
    out = b""
    for attribute in range(256):
        sgr = "0;" + ("1;" if attribute & 8 else "") + ("5;" if attribute & 128 else "")
        sgr += "%d;%d" % (30 + ANSI_OF_PC[attribute & 7], 40 + ANSI_OF_PC[attribute >> 4 & 7])
        out += b"\x1b[" + sgr.encode() + b"m" + SAMPLE_GLYPHS[attribute % len(SAMPLE_GLYPHS):][:3]
    return out


def every_byte():
    out = b"\x1b[0;1;37;44m"
    for byte in range(256):
        if byte not in (10, 12, 13, 26, 27):
            out += bytes([byte])
    return out + b"\x1b[0m\r\n"


def modern_colours(count):
    """Under -m: reverse, conceal, 256 colours and `count` 24-bit colours."""
    out = b""
    for sgr in ("7", "8", "7;8", "1;31;44;7", "5;7", "38;2;200;100;0;7", "8;28", "7;27", "90;107", "39;49"):
        out += b"\x1b[0;1;31;44m\x1b[" + sgr.encode() + b"m\xdd\xdcA"
    for i in range(0, 256, 3):
        out += b"\x1b[38;5;%d;48;5;%dm\xdd" % (i, 255 - i)
    for k in range(count):
        a, b, c = k * 4 % 256, 255 - k * 4 % 256, (k * 3 + 7) % 256
        if k % 2:
            out += b"\x1b[1;%d;%d;%dt\x1b[0;%d;%d;%dt\xdd" % (a, b, c, b, c, a)
        else:
            out += b"\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm\xdd" % (a, b, c, c, a, b)
    return out


def check_cells(checks):
    vga8 = checks.font("vga8")
    # Every attribute byte, blinking text drawn with its ink; the same with
    # iCE colours (a bright background instead).
    checks.picture_of("console attributes", [], every_attribute() + every_byte(), vga8, 3, 4)
    checks.picture_of("iCE by ?33h", [], every_attribute() + b"\x1b[?33h", vga8)
    checks.picture_of("iCE by SAUCE", ["-S"], every_attribute() + sauce(ice=True), vga8)
    checks.picture_of("16 colours", [], b"\x1b[0;1;33;44mHello \x1b[0;31m\xdb\xb1 \x1b[5;32;47mblink", vga8, 3, 4)
    checks.picture_of("modern colours", ["-m"], modern_colours(0), vga8, 3, 8)
    checks.picture_of("24-bit colours", ["-m"], modern_colours(200), vga8, 2, 8)
    checks.picture_of("coloured erases", ["-m", "--rows", "8"], b"\x1b[0;44m\x1b[2J\x1b[3;1H\x1b[0;33;41m\xdd\x1b[4;10H\x1b[0;45m\x1b[K"
                      b"\x1b[5;1H\x1b[46m\n\x1b[0;1;32;42m\nend", vga8)
    checks.picture_of("an empty page", [], b"", vga8)
    checks.picture_of("no black", ["-m", "--rows", "3"], b"\x1b[44m\x1b[2J\x1b[1;80H\x1b[33mX", vga8, 3, 4)
    # The widest page, its last column drawn.
    wide = b"".join(b"\x1b[%d;255H\x1b[0;%dm\xdb" % (r, 31 + r % 7) for r in range(1, 5)) + b"\x1b[1;1Hleft"
    pixels = checks.picture_of("255 columns", ["-m", "--columns", "255"], wide, vga8)
    if pixels is not None and len(pixels[0]) != 255 * 8 * 3:
        checks.fail("255 columns: %d pixels wide" % (len(pixels[0]) // 3))


def check_fonts(checks):
    # The record's font and letter spacing choose the cell: the VGA's nine
    # pixels (the box characters' ninth column the eighth again, the rest
    # background), the EGA's 14 rows, the CGA's 8.
    page = every_attribute() + every_byte()
    for name, record, font in (("IBM VGA, nine pixels", sauce("IBM VGA", 2), "vga9"),
                               ("IBM VGA, eight pixels", sauce("IBM VGA", 1), "vga8"),
                               ("no font named, nine pixels", sauce("", 2), "vga9"),
                               ("IBM EGA", sauce("IBM EGA", 1), "ega8"),
                               ("IBM VGA50", sauce("IBM VGA50", 1), "cga"),
                               ("IBM EGA43 437", sauce("IBM EGA43 437"), "cga")):
        if font == "vga9":
            checks.picture_of(name, ["-S"], page + record, NinthColumn(checks.font("vga8"), checks.font("vga9")))
        else:
            checks.picture_of(name, ["-S"], page + record, checks.font(font))
    # Without -S the record names nothing.
    checks.picture_of("IBM EGA without -S", [], page + sauce("IBM EGA", 1), checks.font("vga8"))
    # A font no package has: the default, named under -v.
    code, errors, outputs = checks.run(["-v", "-S", "--png"], b"Topaz" + sauce("Amiga Topaz 1+", 1))
    if code != 0 or 'font "Amiga Topaz 1+" not found; drawn in IBM VGA' not in errors:
        checks.fail("Amiga font: exit %d, console %r" % (code, errors))
    elif read_png(outputs.get("png", b""), pixels=False)[:2] != (640, 16):
        checks.fail("Amiga font: not drawn in the VGA's 8 x 16 cells")
    # --font draws every page in that file, whatever the record says.
    code, errors, outputs = checks.run(["-q", "-S", "--png", "--font", os.path.join(checks.fonts, FONT_FILES["cga"])],
                                       b"x" + sauce("IBM EGA", 1))
    if code != 0 or read_png(outputs.get("png", b""), pixels=False)[:2] != (640, 8):
        checks.fail("--font: exit %d, %s" % (code, errors.strip()))


class NinthColumn:
    """The VGA's nine-pixel cells as the VGA makes them: each glyph's eight
    columns, and a ninth that repeats the eighth for 0xC0 to 0xDF (the box
    characters), else background. Also checks that the nine-pixel font's
    own first eight columns are the eight-pixel font's."""
    BOX = {bytes([b]).decode("cp437") for b in range(0xC0, 0xE0)}

    def __init__(self, eight, nine):
        self.eight, self.nine = eight, nine
        self.width, self.height = 9, 16

    def glyph(self, char):
        rows = self.nine.glyph(char)
        return [row[:8] + [row[7] if char in self.BOX else False] for row in rows]


def check_geometry(checks):
    vga8 = checks.font("vga8")
    page = b"\x1b[0;1;33;44mAspect\r\n\x1b[0;31;42m\xdb\xb1\xb2 rows\r\n\x1b[0;35mthree\r\n"
    code, _, plain = checks.run(["-q", "-S", "--png"], page + sauce("IBM VGA", 1))
    base = read_png(plain["png"])
    height = base[1]
    # The record's aspect: every row of pixels drawn once or twice, the
    # nearest source row, round(1.35 x height) rows.
    code, errors, outputs = checks.run(["-q", "-S", "--png"], page + sauce("IBM VGA", 1, aspect=1))
    stretched = read_png(outputs["png"]) if code == 0 else None
    rows = (height * 135 * 2 + 100) // 200
    if stretched is None or stretched[1] != rows:
        checks.fail("aspect: %s rows, expected %d" % (stretched and stretched[1], rows))
    else:
        for j in range(rows):
            source = (2 * j + 1) * height // (2 * rows)
            if stretched[4][j] != base[4][source]:
                checks.fail("aspect: row %d is not source row %d" % (j, source))
                break
    code, _, outputs = checks.run(["-q", "--png", "--aspect"], page)
    if code != 0 or read_png(outputs["png"], pixels=False)[1] != rows:
        checks.fail("--aspect: not stretched")
    # --scale 3: each pixel 3 x 3.
    code, _, outputs = checks.run(["-q", "--png", "--scale", "3"], page)
    scaled = read_png(outputs["png"])
    if (scaled[0], scaled[1]) != (base[0] * 3, base[1] * 3):
        checks.fail("--scale 3: %dx%d" % scaled[:2])
    elif any(pixel(scaled[4][y], x) != pixel(base[4][y // 3], x // 3)
             for y in range(scaled[1]) for x in range(0, scaled[0], 7)):
        checks.fail("--scale 3: a pixel is not its source pixel")
    # --thumbnail 100: each pixel the average in linear light of the area it
    # covers, the edge pixels by the part covered.
    code, _, outputs = checks.run(["-q", "--png", "--thumbnail", "100"], page)
    thumb = read_png(outputs["png"])
    want_height = round(100 * base[1] / base[0])
    if (thumb[0], thumb[1], thumb[2], thumb[3]) != (100, want_height, 2, 8):
        checks.fail("--thumbnail 100: %dx%d, colour type %d, depth %d" % thumb[:4])
    else:
        for x, y in ((0, 0), (3, 1), (10, 2), (37, 4), (99, want_height - 1), (50, 3)):
            expected = box_average(base, x, y, thumb[0], thumb[1])
            got = pixel(thumb[4][y], x)
            if any(abs(a - b) > 1 for a, b in zip(got, expected)):
                checks.fail("--thumbnail 100: pixel %d,%d is %s, its area averages %s" % (x, y, got, expected))
    del vga8


def check_file_fonts(checks):
    """The fonts and palettes that XBin and Artworx files carry: every pixel
    of each cell is its glyph of the file's font (a 512-glyph XBin's second
    half where the attribute's bit 3 is set) in the colours of the file's
    palette (eight foreground colours with 512 glyphs)."""
    def level(v):
        return (v << 2 | v >> 4) & 0xFF

    def palette_of(levels):
        return [bytes(level(v) for v in levels[3 * k:3 * k + 3]) for k in range(16)]

    xb_levels = bytes(v for k in range(16) for v in (k * 4 % 64, 63 - k * 4 % 64, (k * 9) % 64))
    cells = [(ord(c), a) for c, a in zip("AbC d", (0x07, 0x1F, 0x4E, 0x2C, 0x8B))]
    for glyphs, height in ((512, 2), (256, 16)):
        font = bytes((g * 7 + y * 13 + (y << 4)) & 0xFF for g in range(glyphs) for y in range(height))
        flags = 1 | 2 | 8 | (16 if glyphs == 512 else 0)  # palette, font, non-blink (iCE), 512 glyphs
        header = b"XBIN\x1a" + struct.pack("<HHBB", len(cells), 1, height, flags)
        data = header + xb_levels + font + b"".join(bytes(c) for c in cells)
        want_palette = palette_of(xb_levels)
        check_carried_font(checks, "XBin, %d glyphs of %d rows" % (glyphs, height), "page.xb", data, cells, font,
                           glyphs, height, 8, want_palette, glyphs == 512, len(cells))
    adf_levels = bytes(v for i in range(64) for v in (i, 63 - i, i // 2))
    font = bytes((g * 5 + y * 3) & 0xFF for g in range(256) for y in range(16))
    data = b"\x01" + adf_levels + font + b"".join(bytes(c) for c in cells)
    entries = [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63]
    want_palette = [bytes(level(v) for v in adf_levels[3 * e:3 * e + 3]) for e in entries]
    check_carried_font(checks, "Artworx", "page.adf", data, cells, font, 256, 16, 8, want_palette, False, 80)


def check_carried_font(checks, name, file_name, data, cells, font, glyphs, height, width, palette, second, columns):
    code, errors, outputs = checks.run(["-m", "-q", "--png"], data, file_name=file_name)
    if code != 0 or "png" not in outputs:
        checks.fail("%s: exit %d, outputs %s: %s" % (name, code, sorted(outputs), errors.strip()))
        return
    got_width, got_height, _, _, pixels, _ = read_png(outputs["png"])
    if (got_width, got_height) != (columns * width, height):
        checks.fail("%s: picture %dx%d, expected %dx%d" % (name, got_width, got_height, columns * width, height))
        return
    for c, (byte, attribute) in enumerate(cells):
        glyph = byte + (256 if second and attribute & 8 else 0)
        fg = palette[attribute & (7 if second else 15)]
        bg = palette[attribute >> 4 & 15]  # the files' iCE: the blink bit is a bright background
        for y in range(height):
            bits = font[glyph * height + y]
            for x in range(width):
                want = fg if bits >> (7 - x) & 1 else bg
                got = bytes(pixel(pixels[y], c * width + x))
                if got != want:
                    checks.fail("%s: cell %d, pixel %d,%d is %s, the file's glyph %d gives %s" %
                                (name, c + 1, x, y, got.hex(), glyph, want.hex()))
                    return


def box_average(image, tx, ty, width, height):
    def linear(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4

    def encoded(v):
        v = v * 12.92 if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055
        return round(min(max(v, 0), 1) * 255)

    sw, sh, pixels = image[0], image[1], image[4]
    x0, x1 = tx * sw / width, (tx + 1) * sw / width
    y0, y1 = ty * sh / height, (ty + 1) * sh / height
    total, sums = 0.0, [0.0, 0.0, 0.0]
    for y in range(int(y0), min(sh, int(y1) + 1)):
        wy = min(y1, y + 1) - max(y0, y)
        for x in range(int(x0), min(sw, int(x1) + 1)):
            w = (min(x1, x + 1) - max(x0, x)) * wy
            if w <= 0 or wy <= 0:
                continue
            total += w
            for k in range(3):
                sums[k] += w * linear(pixels[y][3 * x + k])
    return tuple(encoded(s / total) for s in sums)


def check_errors(checks):
    # A font file that is no font, a missing one, and without fonts-pc the
    # default font: a message, the exit code, nothing written.
    text = os.path.join(checks.folder, "notes.ttf")
    with open(text, "w") as f:
        f.write("not a font\n")
    for name, options, env, code, message in (
            ("no font", ["--png", "--font", text], None, 64, "ansipage: --font '%s': not a font" % text),
            ("missing font", ["--png", "--font", text + ".gone"], None, 64,
             "ansipage: --font '%s.gone': No such file" % text),
            ("no fonts-pc", ["--png"], {"ANSIPAGE_FONT_DIR": checks.folder}, 69,
             "ansipage: --png needs the font Px_IBM_VGA8.ttf (Debian: fonts-pc), or --font FILE"),
            ("--colour", ["--png", "--colour"], None, 64, "ansipage: --png and --colour cannot be used together"),
            ("--scale alone", ["--scale", "2"], None, 64, "ansipage: --scale draws pictures: it needs --png"),
            ("--scale 9", ["--png", "--scale", "9"], None, 64, "ansipage: --scale takes a number from 1 to 8"),
            ("--thumbnail 15", ["--png", "--thumbnail", "15"], None, 64, "ansipage: --thumbnail takes a width from 16")):
        got, errors, outputs = checks.run(options, b"\x1b[31mred", env)
        if got != code or not errors.startswith(message) or outputs:
            checks.fail("%s: exit %d, outputs %s, console %r" % (name, got, sorted(outputs), errors))


def check_memory(checks):
    """A 10,000-row page under -m: peak memory, printed; under 40 MB. The
    system counts a child's peak from before it started the program too
    (this script's own memory), so the check runs first, while the script
    is small: the figure is an upper bound."""
    screen = b"".join(b"\x1b[%dm%05d \xdb\xb1\xb2 row\r\n" % (31 + r % 7, r) for r in range(9999)) + b"last"
    path = os.path.join(checks.folder, "tall.ans")
    with open(path, "wb") as f:
        f.write(screen)
    with open(os.devnull, "wb") as sink:
        child = subprocess.Popen([checks.ansipage, "-q", "-m", "--png", "-c", path], stdout=sink)
        _, status, usage = os.wait4(child.pid, 0)
    peak = usage.ru_maxrss / 1024
    print("peak memory of a 10,000-row -m --png page (640 x 160,000 pixels): %.1f MB" % peak)
    if status != 0 or peak >= 40:
        checks.fail("10,000 rows: status %d, peak %.1f MB" % (status, peak))


def check_collection(checks, collection):
    """Every real screen under -m: its picture decodes and has the size its
    HTML page implies (the record's font and aspect)."""
    names = sorted(n for n in os.listdir(collection) if n.lower().endswith(".ans"))
    pictures = os.path.join(checks.folder, "pictures")
    pages = os.path.join(checks.folder, "pages")
    os.mkdir(pictures)
    os.mkdir(pages)
    files = [os.path.join(collection, n) for n in names]
    for options, folder in ((["--png"], pictures), (["--html"], pages)):
        done = subprocess.run([checks.ansipage, "-q", "-m", *options, "-o", folder, "--", *files], capture_output=True)
        if done.returncode != 0:
            checks.fail("collection %s: exit %d" % (options, done.returncode))
            return
    for name, path in zip(names, files):
        base = name.rsplit(".", 1)[0]
        upper = name.rsplit(".", 1)[1] == "ANS"
        with open(os.path.join(pages, base + (".HTM" if upper else ".htm")), encoding="utf-8") as f:
            html = f.read()
        columns = int(re.search(r"pre\{margin:0;width:(\d+)px", html).group(1)) // 8
        rows = html.split("<body><pre>\n", 1)[1].split("</pre>", 1)[0].count("\n")
        font, aspect = record_font(path)
        cell_width, cell_height = CELLS[font]
        height = max(rows, 1) * cell_height
        if aspect:
            height = (height * 270 + 100) // 200
        try:
            with open(os.path.join(pictures, base + (".PNG" if upper else ".png")), "rb") as f:
                width, got_height, _, _, _, _ = read_png(f.read(), pixels=False)
        except (OSError, AssertionError, zlib.error) as error:
            checks.fail("%s: %s" % (name, error))
            continue
        if (width, got_height) != (columns * cell_width, height):
            checks.fail("%s: picture %dx%d, its HTML page implies %dx%d" %
                        (name, width, got_height, columns * cell_width, height))
    print("%d real screens: every picture decodes, each the size of its HTML page" % len(names))


def record_font(path):
    """The font and aspect a file's SAUCE record asks for."""
    with open(path, "rb") as f:
        data = f.read()
    record = data[-128:]
    if len(data) < 128 or record[:7] != b"SAUCE00" or record[94] not in (1, 5):
        return "vga8", False
    flags = record[105]
    name = record[106:128].split(b"\0")[0].decode("latin-1").rstrip(" ") or "IBM VGA"
    font = {"IBM VGA": "vga8", "IBM VGA 437": "vga8", "IBM EGA": "ega8", "IBM EGA 437": "ega8",
            "IBM VGA50": "cga", "IBM VGA50 437": "cga", "IBM EGA43": "cga", "IBM EGA43 437": "cga"}.get(name)
    if font == "vga8" and flags >> 1 & 3 == 2:
        font = "vga9"
    return font or "vga8", flags >> 3 & 3 == 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ansipage")
    parser.add_argument("--fonts", default="/usr/share/fonts/pc")
    parser.add_argument("--collection")
    args = parser.parse_args()
    missing = [f for f in FONT_FILES.values() if not os.path.exists(os.path.join(args.fonts, f))]
    if missing:
        print("skipped: no %s in %s (Debian: apt-get install fonts-pc)" % (", ".join(missing), args.fonts))
        return SKIP
    probe = subprocess.run([args.ansipage, "--png", "-c", "/dev/null"], capture_output=True, text=True)
    if "this build has no FreeType" in probe.stderr:
        print("skipped: " + probe.stderr.strip())
        return SKIP
    with tempfile.TemporaryDirectory(prefix="ansipage-pictures-") as folder:
        checks = Checks(args.ansipage, args.fonts, folder)
        check_memory(checks)
        check_cells(checks)
        check_fonts(checks)
        check_file_fonts(checks)
        check_geometry(checks)
        check_errors(checks)
        if args.collection and os.path.isdir(args.collection):
            check_collection(checks, args.collection)
    for failure in checks.failures[:60]:
        print(failure)
    if checks.failures:
        print("%d differences" % len(checks.failures))
        return 1
    print("every picture as its page and its font say")
    return 0


if __name__ == "__main__":
    sys.exit(main())
