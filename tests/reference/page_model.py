"""Reference model of ansipage's page and escape interpreter.

A deliberately plain, byte-by-byte rendering of the page rules and the
interpreter's rules, written without looking at the C++ engine so that the
two can check each other (see differential.py).  Nothing here is tuned for
speed: every byte goes through the same few lines that the rules describe.

The page: 61 rows (or --rows N), each a byte string of at most 255 bytes
(max(160, width) blanks after a clear).  The cursor is 1-based (column,
row); the relative moves keep it within the page's width (80 columns, or
--columns N) and its rows.

Two readings of the bytes:

The console reading (the default) reads a file as the PC console did.  An
escape runs up to one of 14 letters; the cursor-position command may place
the column beyond the width; the saved position and the form-feed flag
belong to the whole run and carry over from file to file.  Where the rules
leave a choice, this program's decisions are followed:
  * after a scroll the bottom row is blank;
  * ESC[nH (a row, no ";") puts the cursor in column 1;
  * the cursor-position command clamps row 0 to 1, rows below the page to
    the bottom row and column 0 to 1, and keeps columns beyond the width;
  * a negative count ("-" first, digits other than 0) counts as 0;
  * F with parameters changes nothing;
  * a file is played up to its physical end.

The modern reading (-m) reads a file as today's terminals do: ECMA-48
control sequences with any final byte, the other escapes and strings of
ECMA-48, BS, TAB, LF to column 1, SUB ending the file, a wrap deferred
until the next printed byte, columns clamped to the width, and a fresh
cursor, saved position and flag for every file.

The modern reading wraps as the PC does: a character written into the last
column moves the cursor at once to column 1 of the next row.  A file made
for terminals is played again with a terminal's deferred wrap instead: one
that writes at least 3 characters into the last column after its last full
clear, at least 90% of them line-ended (the next byte, passing over
sequences ESC [ ... m and ESC [ ... t, is CR or LF); `--wrap pc` and
`--wrap terminal` force one rule.

A file that is wholly valid UTF-8, holds a multi-byte character and no
U+FFFD is decoded first: each multi-byte character is the code page 437
byte whose glyph it is ("?" when there is none), printed as a byte 0x80 to
0xFF is printed (a string keeps it; it abandons any other escape), never
acting.  Its choices:
  * a sequence counts as holding an intermediate byte (and changes
    nothing) whatever its length, also when that byte lies beyond the 255
    bytes kept of it;
  * a string (ESC ] and the like) ends only at BEL or at ESC directly
    followed by "\\"; every other byte inside it, SUB and ESC included, is
    part of it;
  * J and K with a mode other than 0, 1, 2 (and 3 for J) change nothing;
  * the cursor moves A to G and d never scroll.

Settings of a run (`Settings`): the reading, the page's rows and columns,
--unix-lines, and -S (the SAUCE record stripped, its width obeyed).
"""

from dataclasses import dataclass

CONSOLE_ROWS = 61     # page height of the console reading
MODERN_ROWS = 10000   # page height of the modern reading
DEFAULT_COLUMNS = 80  # columns the cursor moves in
ROW_CAPACITY = 255    # a row never holds more bytes than this
CLEAR_WIDTH = 160     # a cleared row holds at least this many blanks
TEXT_CAPACITY = 255   # an escape sequence keeps at most this many bytes

BLANK = 32
BS, TAB, LF, FF, CR, SUB, ESC, BEL, DEL = 8, 9, 10, 12, 13, 26, 27, 7, 127

# The letters that end an escape sequence in the console reading.  Case
# matters: f, k, S, U do not.
TERMINATORS = frozenset(b"ABCDFHJKhlmnsu")

# The escapes of the modern reading that open a string, ended by BEL or
# ESC "\".
STRING_OPENERS = frozenset(b"]PX^_")
PRIVATE_MARKERS = frozenset(b"<=>?")

LITERAL = 0x100   # + a byte: a character of UTF-8 art placed as that byte


@dataclass
class Settings:
    modern: bool = False
    rows: int = 0          # 0: the reading's own height
    columns: int = 0       # 0: 80, or the SAUCE width under `sauce`
    unix_lines: bool = False
    sauce: bool = False    # -S: the record is stripped and its width used
    strip_sauce: bool = False  # -s: the record is stripped only
    wrap: str = ""         # -m: "" chosen per file, "pc" or "terminal"


def parse_count(text: bytes) -> int:
    """The count of a parameter text: 0..65535; a negative number gives 0."""
    # 1. Negative only when the very first character is "-".
    negative = text[:1] == b"-"
    i = 0
    # 2. Skip leading blanks (byte 32 only).
    while i < len(text) and text[i] == BLANK:
        i += 1
    # 3. At most one sign, "-" or "+", is skipped.
    if i < len(text) and text[i] in b"-+":
        i += 1
    # 4. Decimal digits up to the first other byte, modulo 65536.
    value = 0
    while i < len(text) and 0x30 <= text[i] <= 0x39:
        value = (value * 10 + (text[i] - 0x30)) % 65536
        i += 1
    # 5. A negative non-zero number cannot be held: it counts as 0.
    if negative and value != 0:
        return 0
    return value


# ---------------------------------------------------------------------------
# SAUCE records
# ---------------------------------------------------------------------------

def sauce_record(data: bytes):
    """The file's SAUCE record (its last 128 bytes) or None."""
    if len(data) >= 128 and data[-128:-121] == b"SAUCE00":
        return data[-128:]
    return None


def strip_sauce(data: bytes) -> bytes:
    """The bytes before the record, its comment block and one SUB."""
    record = sauce_record(data)
    if record is None:
        return data
    cut = len(data) - 128
    comments = record[104]
    block = 5 + 64 * comments
    if comments > 0 and cut >= block and data[cut - block:cut - block + 5] \
            == b"COMNT":
        cut -= block
    if cut > 0 and data[cut - 1] == SUB:
        cut -= 1
    return data[:cut]


def sauce_width(data: bytes) -> int:
    """The width a character record gives (TInfo1, 1..255), else 0."""
    record = sauce_record(data)
    if record is None or record[94] != 1:
        return 0
    width = record[96] | record[97] << 8
    return width if 1 <= width <= 255 else 0


# ---------------------------------------------------------------------------
# The page
# ---------------------------------------------------------------------------

class Page:
    """The one page of a run, with the run-wide saved position and flag."""

    def __init__(self, settings: Settings = None):
        self.settings = settings or Settings()
        self.modern = self.settings.modern
        default_rows = MODERN_ROWS if self.modern else CONSOLE_ROWS
        self.height = self.settings.rows or default_rows
        self.width = self.settings.columns or DEFAULT_COLUMNS
        self.rows = []
        self.clear_page()
        self.col = 1
        self.row = 1
        self.wrap_pending = False
        self.terminal_wrap = False  # -m: the file is played with a deferred wrap
        self.data = b""             # -m: the bytes being played
        self.last_column_writes = 0
        self.line_ended_writes = 0
        # Run-wide state, set once at program start.
        self.saved_col = 1
        self.saved_row = 1
        self.clear_seen = False

    # ---- page operations -------------------------------------------------

    def blank_row(self) -> bytearray:
        return bytearray(b" " * max(CLEAR_WIDTH, self.width))

    def line(self, row: int) -> bytearray:
        """Row `row`'s bytes; a row left blank is made on first use, so that
        a clear of a tall page costs nothing here."""
        if self.rows[row - 1] is None:
            self.rows[row - 1] = self.blank_row()
        return self.rows[row - 1]

    def clear_page(self):
        """Every row becomes blank; cursor, saved position, flag stay; the
        count of writes into the last column starts afresh."""
        self.rows = [None] * self.height
        self.last_column_writes = 0
        self.line_ended_writes = 0

    def home(self):
        self.col = 1
        self.row = 1

    def scroll_up(self):
        """Row r takes row r+1's text; the bottom row becomes blank."""
        del self.rows[0]
        self.rows.append(None)

    def next_row(self):
        """One row down, scrolling on the bottom row; the column stays."""
        if self.row >= self.height:
            self.scroll_up()
            self.row = self.height
        else:
            self.row += 1

    def place(self, b: int):
        """Place b at the cursor: replace, or append when the cursor lies
        beyond the row's end (no blanks between); a full row drops b."""
        line = self.line(self.row)
        if self.col <= len(line):
            line[self.col - 1] = b
        elif len(line) < ROW_CAPACITY:
            line.append(b)

    def put_char(self, b: int):
        """Console reading: place b, then advance, wrapping at once."""
        self.place(b)
        if self.col < self.width:
            self.col += 1
        else:
            self.col = 1
            self.next_row()

    def print_modern(self, b: int, at: int):
        """Modern reading: b, the byte at data[at], is placed.  With a
        terminal's wrap a pending wrap goes first, and a byte placed in the
        last column leaves the cursor there with a wrap pending.  With the
        PC's wrap a byte placed in the last column moves the cursor to the
        next row at once, and is counted, with whether it is line-ended."""
        if self.wrap_pending:
            self.wrap_pending = False
            self.col = 1
            self.next_row()
        self.place(b)
        if self.col < self.width:
            self.col += 1
        elif self.terminal_wrap:
            self.wrap_pending = True
        else:
            self.last_column_writes += 1
            if self.line_ended(at + 1):
                self.line_ended_writes += 1
            self.col = 1
            self.next_row()

    def line_ended(self, i: int) -> bool:
        """Whether data[i], passing over ESC [ ... m and ESC [ ... t
        (bytes 0x20 to 0x3F between), is CR or LF."""
        data = self.data
        while i + 1 < len(data) and data[i] == ESC and data[i + 1] == ord("["):
            j = i + 2
            while j < len(data) and 0x20 <= data[j] <= 0x3F:
                j += 1
            if j < len(data) and data[j] in (0x6D, 0x74):   # m, t
                i = j + 1
            else:
                return False
        return i < len(data) and data[i] in (CR, LF)

    def made_for_terminals(self) -> bool:
        w = self.last_column_writes
        return w >= 3 and self.line_ended_writes * 10 >= w * 9

    def blank(self, row: int, first: int, last: int):
        """Columns first..last of the row become blanks."""
        line = self.line(row)
        for i in range(first, last + 1):
            line[i - 1] = BLANK

    def write_page(self) -> bytes:
        """The output file: optional form feed, then rows up to the last
        non-empty one, each trimmed of trailing blanks and ended by CR LF."""
        trimmed = [bytes(line).rstrip(b" ") if line is not None else b""
                   for line in self.rows]
        last = 0
        for r, line in enumerate(trimmed, start=1):
            if line:
                last = r
        out = bytearray()
        if self.clear_seen:
            out.append(FF)
        for r in range(last):
            out += trimmed[r] + b"\r\n"
        return bytes(out)

    # ---- console escape commands -----------------------------------------

    def apply_escape(self, final: int, collected: bytes):
        # The parameter text is the collected text less its first byte,
        # whatever that byte is (normally "[").
        p = collected[1:]
        c = chr(final)
        if c == "A":    # cursor up; a count of 0 moves nothing
            if not p:
                if self.row > 1:
                    self.row -= 1
            else:
                n = parse_count(p)
                if n != 0:
                    self.row = 1 if n >= self.row else self.row - n
        elif c == "B":  # cursor down, at most the bottom row
            if not p:
                if self.row < self.height:
                    self.row += 1
            else:
                n = parse_count(p)
                if n != 0:
                    self.row = min(self.row + n, self.height)
        elif c == "C":  # cursor right, at most the last column
            if not p:
                if self.col < self.width:
                    self.col += 1
            else:
                n = parse_count(p)
                if n != 0:
                    self.col = min(self.col + n, self.width)
        elif c == "D":  # cursor left, at least column 1
            if not p:
                if self.col > 1:
                    self.col -= 1
            else:
                n = parse_count(p)
                if n != 0:
                    self.col = 1 if n >= self.col else self.col - n
        elif c == "F":  # cursor home; with parameters nothing at all
            if not p:
                self.home()
        elif c == "H":  # cursor position: row;column, clamped
            if not p:
                self.home()
            else:
                row = parse_count(p)
                semi = p.find(b";")
                # The column is the count of what follows the first ";";
                # without a ";" the column is 1.
                col = parse_count(p[semi + 1:]) if semi >= 0 else 1
                row = min(max(row, 1), self.height)
                # columns beyond the width are kept: places in the row
                self.row = row
                self.col = max(col, 1)
        elif c == "J":  # erase page, whatever p says; sets the flag
            self.clear_page()
            self.home()
            self.clear_seen = True
        elif c == "K":  # erase from the column to the last; the cursor stays
            if self.col <= self.width:
                self.blank(self.row, self.col, self.width)
        elif c == "s":  # save position
            self.saved_col = self.col
            self.saved_row = self.row
        elif c == "u":  # restore position
            self.col = self.saved_col
            self.row = self.saved_row
        else:           # h, l, m, n: ignored
            pass

    def play_console(self, data: bytes):
        i = 0
        n = len(data)
        while i < n:
            b = data[i]
            i += 1
            if b == LF:
                self.next_row()
                if self.settings.unix_lines:
                    self.col = 1
            elif b == FF:
                self.clear_page()
                self.home()
            elif b == CR:
                self.col = 1
            elif b == ESC:
                collected = bytearray()
                done = False
                while i < n and not done:
                    e = data[i]
                    i += 1
                    if e in TERMINATORS:
                        self.apply_escape(e, bytes(collected))
                        done = True
                    elif len(collected) < TEXT_CAPACITY:
                        collected.append(e)
                    # else: read but dropped
                # an unfinished sequence at the end of the input is dropped
            else:
                self.put_char(b)

    # ---- the modern reading ----------------------------------------------

    def move(self, col: int, row: int):
        """Every cursor move of the modern reading: clamped to the page,
        and a pending wrap is cancelled."""
        self.col = min(max(col, 1), self.width)
        self.row = min(max(row, 1), self.height)
        self.wrap_pending = False

    def control(self, b: int, at: int) -> bool:
        """A control byte (0x00..0x1F but ESC) in text or inside an escape.
        False for SUB: the file ends there."""
        if b == SUB:
            return False
        if b == BS:
            self.move(self.col - 1, self.row)
        elif b == TAB:
            self.move((self.col - 1) // 8 * 8 + 9, self.row)
        elif b == LF:
            self.wrap_pending = False
            self.col = 1
            self.next_row()
        elif b == CR:
            self.move(1, self.row)
        else:       # FF, BEL and the rest are glyphs
            self.print_modern(b, at)
        return True

    def apply_modern(self, final: int, collected: bytes, inert: bool):
        """A control sequence ESC [ collected final."""
        if inert or collected[:1] in (b"<", b"=", b">", b"?"):
            return
        fields = collected.split(b";")
        n = parse_count(collected) or 1   # a missing or zero count is 1
        mode = parse_count(collected)     # J, K: missing is 0
        c = chr(final)
        if c == "A":    # CUU: up
            self.move(self.col, self.row - n)
        elif c == "B":  # CUD: down
            self.move(self.col, self.row + n)
        elif c == "C":  # CUF: right
            self.move(self.col + n, self.row)
        elif c == "D":  # CUB: left
            self.move(self.col - n, self.row)
        elif c == "E":  # CNL: down, column 1
            self.move(1, self.row + n)
        elif c == "F":  # CPL: up, column 1
            self.move(1, self.row - n)
        elif c == "G":  # CHA: column
            self.move(n, self.row)
        elif c in "Hf":  # CUP, HVP: row;column
            col = parse_count(fields[1]) if len(fields) > 1 else 0
            self.move(col or 1, n)
        elif c == "d":  # VPA: row
            self.move(self.col, n)
        elif c == "J":  # ED
            if mode == 0:
                self.blank(self.row, self.col, self.width)
                for r in range(self.row + 1, self.height + 1):
                    self.rows[r - 1] = None
            elif mode == 1:
                for r in range(1, self.row):
                    self.rows[r - 1] = None
                self.blank(self.row, 1, self.col)
            elif mode in (2, 3):
                self.clear_page()
                self.move(1, 1)
        elif c == "K":  # EL
            if mode == 0:
                self.blank(self.row, self.col, self.width)
            elif mode == 1:
                self.blank(self.row, 1, self.col)
            elif mode == 2:
                self.blank(self.row, 1, self.width)
        elif c == "s":  # SCOSC: save
            self.save()
        elif c == "u":  # SCORC: restore
            self.restore()
        # every other final (m, t, h, l, ...) changes nothing on the page

    def save(self):
        self.saved_col = self.col
        self.saved_row = self.row

    def restore(self):
        self.move(self.saved_col, self.saved_row)

    def play_modern(self, data: bytes):
        # Every file starts afresh.
        self.saved_col = 1
        self.saved_row = 1
        self.clear_seen = False
        self.wrap_pending = False
        i = 0
        n = len(data)
        state = "text"
        collected = bytearray()
        inert = False       # the sequence holds an intermediate byte
        while i < n:
            b = data[i]
            i += 1
            if b >= LITERAL:
                # A character of UTF-8 art: printed as a high byte is.
                if state != "string":
                    state = "text"
                    self.print_modern(b - LITERAL, i - 1)
                continue
            if state == "string":
                if b == BEL:
                    state = "text"
                elif b == ESC and i < n and data[i] == ord("\\"):
                    i += 1
                    state = "text"
                continue
            if b == ESC:
                # In text, or abandoning an escape or sequence: a new one.
                state = "escape"
                collected = bytearray()
                inert = False
                continue
            if b < 0x20:
                if not self.control(b, i - 1):
                    return          # SUB: what follows is not played
                continue
            if state == "text":
                self.print_modern(b, i - 1)
            elif b >= 0x7F:
                # DEL and high bytes abandon an escape and are printed.
                state = "text"
                self.print_modern(b, i - 1)
            elif state == "escape":
                if not collected and b == ord("["):
                    state = "sequence"
                elif not collected and b in STRING_OPENERS:
                    state = "string"
                elif b <= 0x2F:
                    collected.append(b)     # an intermediate
                else:
                    state = "text"
                    if not collected and b == ord("7"):
                        self.save()         # DECSC
                    elif not collected and b == ord("8"):
                        self.restore()      # DECRC
                    # every other escape does nothing
            else:   # sequence
                if b <= 0x3F:
                    if b <= 0x2F:
                        inert = True
                    if len(collected) < TEXT_CAPACITY - 1:
                        collected.append(b)   # "[" is the first kept byte
                else:
                    state = "text"
                    self.apply_modern(b, bytes(collected), inert)

    # ---- UTF-8 art ---------------------------------------------------------

    @staticmethod
    def decoded(data: bytes):
        """The items the modern reading plays: the bytes, or for UTF-8 art
        its characters: ASCII as bytes, a character whose code page 437 byte
        is DEL or above as that byte, any other as LITERAL + its byte."""
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            return data
        if "\ufffd" in text or all(ord(c) < 0x80 for c in text):
            return data
        items = []
        for c in text:
            if ord(c) < 0x80:
                items.append(ord(c))
                continue
            b = CP437_BYTES.get(c, ord("?"))
            items.append(b if b >= DEL else LITERAL + b)
        return items

    # ---- one file ----------------------------------------------------------

    def play(self, data: bytes) -> bytes:
        """Play one file onto the page and return its output bytes."""
        s = self.settings
        if s.sauce or s.strip_sauce:
            if s.sauce and not s.columns:
                self.width = sauce_width(data) or DEFAULT_COLUMNS
            data = strip_sauce(data)
        self.clear_page()
        self.home()
        if self.modern:
            data = self.decoded(data)
            self.data = data
            self.terminal_wrap = s.wrap == "terminal"
            self.play_modern(data)
            if not s.wrap and self.made_for_terminals():
                # Made for terminals: played again with their wrap.
                self.clear_page()
                self.home()
                self.terminal_wrap = True
                self.play_modern(data)
        else:
            self.play_console(data)
        return self.write_page()


def convert(files: list, settings: Settings = None) -> list:
    """Convert several files in one run, in order; return each output."""
    page = Page(settings)
    return [page.play(data) for data in files]


# ---------------------------------------------------------------------------
# The output's bytes
# ---------------------------------------------------------------------------

# The glyphs of code page 437 for the bytes 1..31 and 127; 0 is a blank,
# 128..255 as Python's codec has them.
LOW_GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9"
              "\u2642\u2640\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6"
              "\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2"
              "\u25bc")


def glyph(b: int) -> str:
    """The code page 437 glyph of byte b."""
    if b < 32:
        return LOW_GLYPHS[b]
    if b == DEL:
        return "\u2302"
    return bytes([b]).decode("cp437")


def map_output(page: bytes, utf8: bool, lf: bool, modern: bool = False) -> bytes:
    """The page as -u (every byte its glyph but CR, LF and the form feed
    that marks an erased screen) and --lf (no CR) write it.  Under the
    modern reading no page starts with that mark: a form feed is a cell's
    byte, shown as its glyph."""
    kept = (CR, LF) if modern else (FF, CR, LF)
    if utf8:
        page = "".join(chr(b) if b in kept else glyph(b)
                       for b in page).encode("utf-8")
    if lf:
        page = page.replace(b"\r", b"")
    return page


# The byte whose glyph a character is (the glyph table read backwards; the
# blank is 0x20).
CP437_BYTES = {glyph(b): b for b in range(255, 0, -1)}
