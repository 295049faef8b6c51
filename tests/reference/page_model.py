"""Reference model of ansipage's page and escape interpreter.

A deliberately plain, byte-by-byte rendering of the page rules and the
interpreter's rules, written without looking at the C++ engine so that the
two can check each other (see differential.py).  Nothing here is tuned for
speed: every byte goes through the same few lines that the rules describe.

The page: 61 rows, each a byte string of at most 255 bytes (160 blanks after
a clear).  The cursor is 1-based (column, row); the relative moves keep it
within columns 1..80 and rows 1..61, the cursor-position command may place
the column beyond 80.  The saved position and the form-feed flag belong to
the whole run and carry over from file to file.

Where the rules leave a choice, this program's decisions are followed:
  * after a scroll the bottom row is blank (160 blanks);
  * ESC[nH (a row, no ";") puts the cursor in column 1;
  * the cursor-position command clamps row 0 to 1, rows above 61 to 61 and
    column 0 to 1, and keeps columns above 80;
  * a negative count ("-" first, digits other than 0) counts as 0;
  * F with parameters changes nothing;
  * a file is played up to its physical end.
"""

ROWS = 61            # page height
WIDTH = 80           # columns the cursor moves in
ROW_CAPACITY = 255   # a row never holds more bytes than this
CLEAR_WIDTH = 160    # a cleared row holds this many blanks
TEXT_CAPACITY = 255  # an escape sequence keeps at most this many bytes

BLANK = 32
LF, FF, CR, ESC = 10, 12, 13, 27

# The letters that end an escape sequence.  Case matters: f, k, S, U do not.
TERMINATORS = frozenset(b"ABCDFHJKhlmnsu")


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


class Page:
    """The one page of a run, with the run-wide saved position and flag."""

    def __init__(self):
        self.rows = [bytearray(b" " * CLEAR_WIDTH) for _ in range(ROWS)]
        self.col = 1
        self.row = 1
        # Run-wide state, set once at program start.
        self.saved_col = 1
        self.saved_row = 1
        self.clear_seen = False

    # ---- page operations -------------------------------------------------

    def clear_page(self):
        """Every row becomes 160 blanks; cursor, saved position, flag stay."""
        self.rows = [bytearray(b" " * CLEAR_WIDTH) for _ in range(ROWS)]

    def home(self):
        self.col = 1
        self.row = 1

    def scroll_up(self):
        """Row r takes row r+1's text; the bottom row becomes blank."""
        for r in range(ROWS - 1):
            self.rows[r] = bytearray(self.rows[r + 1])
        self.rows[ROWS - 1] = bytearray(b" " * CLEAR_WIDTH)

    def next_row(self):
        """One row down, scrolling on the bottom row; the column stays."""
        if self.row >= ROWS:
            self.scroll_up()
            self.row = ROWS
        else:
            self.row += 1

    def put_char(self, b: int):
        """Place b at the cursor (replace or append), then advance."""
        line = self.rows[self.row - 1]
        if self.col <= len(line):
            line[self.col - 1] = b
        elif len(line) < ROW_CAPACITY:
            line.append(b)          # appended at the end, no blanks between
        # else: the row is full and b is dropped
        if self.col < WIDTH:
            self.col += 1
        else:
            self.col = 1
            self.next_row()

    def write_page(self) -> bytes:
        """The output file: optional form feed, then rows up to the last
        non-empty one, each trimmed of trailing blanks and ended by CR LF."""
        trimmed = [bytes(line).rstrip(b" ") for line in self.rows]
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

    # ---- escape commands -------------------------------------------------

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
        elif c == "B":  # cursor down, at most row 61
            if not p:
                if self.row < ROWS:
                    self.row += 1
            else:
                n = parse_count(p)
                if n != 0:
                    self.row = min(self.row + n, ROWS)
        elif c == "C":  # cursor right, at most column 80
            if not p:
                if self.col < WIDTH:
                    self.col += 1
            else:
                n = parse_count(p)
                if n != 0:
                    self.col = min(self.col + n, WIDTH)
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
                if row < 1:
                    row = 1
                if row > ROWS:
                    row = ROWS
                if col < 1:
                    col = 1
                # columns above 80 are kept: they are places in the row
                self.row = row
                self.col = col
        elif c == "J":  # erase page, whatever p says; sets the flag
            self.clear_page()
            self.home()
            self.clear_seen = True
        elif c == "K":  # erase from the column to 80; the cursor stays
            if self.col <= WIDTH:
                line = self.rows[self.row - 1]
                for i in range(self.col, WIDTH + 1):
                    line[i - 1] = BLANK
        elif c == "s":  # save position
            self.saved_col = self.col
            self.saved_row = self.row
        elif c == "u":  # restore position
            self.col = self.saved_col
            self.row = self.saved_row
        else:           # h, l, m, n: ignored
            pass

    # ---- one file ----------------------------------------------------------

    def play(self, data: bytes) -> bytes:
        """Play one file onto the page and return its output bytes."""
        self.clear_page()
        self.home()
        i = 0
        n = len(data)
        while i < n:
            b = data[i]
            i += 1
            if b == LF:
                self.next_row()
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
        return self.write_page()


def convert(files: list[bytes]) -> list[bytes]:
    """Convert several files in one run, in order; return each output."""
    page = Page()
    return [page.play(data) for data in files]
