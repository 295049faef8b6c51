"""Checks of the reference page model against the page and interpreter rules.

Run:  python3 -m unittest tests/reference/test_page_model.py
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from page_model import (Settings, convert, map_output,  # noqa: E402
                        parse_count, sauce_width, strip_sauce)

E = b"\x1b"


def page(rows: dict, ff: bool = False) -> bytes:
    """Expected output: {row number: text}; rows not named are empty."""
    last = max(rows) if rows else 0
    body = b"".join(rows.get(r, b"") + b"\r\n" for r in range(1, last + 1))
    return (b"\x0c" if ff else b"") + body


def at(row: int, col: int, text: bytes = b"X") -> dict:
    """A page holding text at (row, col) and nothing else."""
    return {row: b" " * (col - 1) + text}


def goto(row: int, col: int) -> bytes:
    return E + b"[%d;%dH" % (row, col)


# Numbered lines R01..R61 filling the whole page, the cursor left on row 61.
FULL_PAGE = b"\r\n".join(b"R%02d" % r for r in range(1, 62))

# (name, input files of one run, expected output of each file)
CASES = [
    # --- the page ---------------------------------------------------------
    ("only blanks gives an empty file", [b"   \r\n   "], [b""]),
    ("empty input", [b""], [b""]),
    ("blank rows above the last row are empty lines",
     [b"\n\nA"], [page({3: b"A"})]),
    ("only byte 32 is trimmed",
     [b"A  \t\r\nB  \x00\r\n \xff  "],
     [page({1: b"A  \t", 2: b"B  \x00", 3: b" \xff"})]),
    ("control bytes other than LF FF CR ESC are printed",
     [b"\x00\x07\x08\x09\x1a\x7f"], [page({1: b"\x00\x07\x08\x09\x1a\x7f"})]),
    ("80 bytes then CR LF leaves an empty second line",
     [b"A" * 80 + b"\r\nB"], [page({1: b"A" * 80, 3: b"B"})]),
    ("81st byte goes to the next row", [b"A" * 81],
     [page({1: b"A" * 80, 2: b"A"})]),
    ("scroll drops row 1 and blanks the bottom row",
     [FULL_PAGE + b"\r\nX"],
     [page({**{r - 1: b"R%02d" % r for r in range(2, 62)}, 61: b"X"})]),
    ("LF keeps the column; on row 61 it scrolls",
     [goto(61, 3) + b"A\nB"],
     [page({60: b"  A", 61: b"   B"})]),
    ("a byte in column 80 of row 61 scrolls",
     [goto(61, 80) + b"YZ"],
     [page({60: b" " * 79 + b"Y", 61: b"Z"})]),
    ("a column beyond the row's length appends without blanks between",
     [goto(1, 200) + b"X"], [page({1: b" " * 160 + b"X"})]),
    ("after an append past 80 the cursor wraps to the next row",
     [goto(1, 200) + b"XY"], [page({1: b" " * 160 + b"X", 2: b"Y"})]),
    ("an append stops once the row reaches the cursor column",
     [(goto(1, 200) + b"X") * 100], [page({1: b" " * 160 + b"X" * 40})]),
    ("a full row of 255 drops further bytes",
     [(goto(1, 300) + b"X") * 100 + goto(1, 255) + b"Z"],
     [page({1: b" " * 160 + b"X" * 94 + b"Z"})]),
    ("FF clears and homes without setting the flag",
     [b"AB\r\nCD\x0cE"], [page({1: b"E"})]),

    # --- sequence collection --------------------------------------------
    ("ESC[0m at the end prints nothing", [b"AB" + E + b"[0m"],
     [page({1: b"AB"})]),
    ("ESC[2J at the end clears and sets the flag", [b"AB" + E + b"[2J"],
     [b"\x0c"]),
    ("a lone ESC at the end is dropped", [b"AB" + E], [page({1: b"AB"})]),
    ("an unfinished sequence is dropped", [b"AB" + E + b"[12;4"],
     [page({1: b"AB"})]),
    ("ESC then Hello homes and prints ello",
     [b"XXXXXX" + E + b"Hello"], [page({1: b"elloXX"})]),
    ("ESC5A: p is empty, so up one",
     [b"\n\n" + E + b"5AX"], [page(at(2, 1))]),
    ("ESC ESC[5A: p is [5, count 0, no move",
     [b"\n\n" + E + E + b"[5AX"], [page(at(3, 1))]),
    ("CR LF FF inside a sequence move nothing",
     [b"AB" + E + b"[\r\n\x0c3CX"], [page({1: b"ABX"})]),
    ("f k S U do not end a sequence",
     [E + b"[5fkSU;2HX"], [page(at(5, 2))]),
    ("a sequence is cut to its first 255 bytes (digit kept)",
     [E + b"[" + b" " * 253 + b"7BX"], [page(at(8, 1))]),
    ("a sequence is cut to its first 255 bytes (digit dropped)",
     [E + b"[" + b" " * 254 + b"7BX"], [page(at(1, 1))]),
    ("ignored commands", [b"AB" + E + b"[1;31m" + E + b"[?7h" + E + b"[=3h"
                          + E + b"[6n" + E + b"[5l" + b"C"],
     [page({1: b"ABC"})]),

    # --- relative moves ---------------------------------------------------
    ("ESC[0A no move", [b"\n\n    " + E + b"[0AX"], [page(at(3, 5))]),
    ("ESC[0B no move", [b"\n\n    " + E + b"[0BX"], [page(at(3, 5))]),
    ("ESC[0C no move", [b"\n\n    " + E + b"[0CX"], [page(at(3, 5))]),
    ("ESC[0D no move", [b"\n\n    " + E + b"[0DX"], [page(at(3, 5))]),
    ("ESC[99A from row 10", [goto(10, 5) + E + b"[99AX"], [page(at(1, 5))]),
    ("ESC[99B from row 10", [goto(10, 5) + E + b"[99BX"], [page(at(61, 5))]),
    ("ESC[70C from column 20", [goto(3, 20) + E + b"[70CX"],
     [page(at(3, 80))]),
    ("ESC[70C from column 5", [goto(3, 5) + E + b"[70CX"], [page(at(3, 75))]),
    ("ESC[99D", [goto(3, 50) + E + b"[99DX"], [page(at(3, 1))]),
    ("ESC[3D", [goto(3, 50) + E + b"[3DX"], [page(at(3, 47))]),
    ("ESC[A on row 1 stays", [goto(1, 4) + E + b"[AX"], [page(at(1, 4))]),
    ("ESC[B on row 61 stays", [goto(61, 4) + E + b"[BX"], [page(at(61, 4))]),
    ("ESC[C in column 80 stays", [goto(2, 80) + E + b"[CX"],
     [page(at(2, 80))]),
    ("ESC[D in column 1 stays", [goto(2, 1) + E + b"[DX"], [page(at(2, 1))]),
    ("ESC[ 5B: leading blank skipped", [E + b"[ 5BX"], [page(at(6, 1))]),
    ("ESC[+5B: plus sign skipped", [E + b"[+5BX"], [page(at(6, 1))]),
    ("ESC[5xB: x collected, count 5", [E + b"[5xBX"], [page(at(6, 1))]),
    ("ESC[-5B: negative counts as 0", [goto(3, 1) + E + b"[-5BX"],
     [page(at(3, 1))]),
    ("ESC[ -5B: a minus after blanks is a sign", [E + b"[ -5BX"],
     [page(at(6, 1))]),
    ("ESC[65537B: digits modulo 65536", [E + b"[65537BX"], [page(at(2, 1))]),
    ("ESC[65536B: 0 after modulo, no move", [goto(3, 1) + E + b"[65536BX"],
     [page(at(3, 1))]),
    ("ESC[65535C: the sum is limited, not wrapped", [goto(1, 2) + E
                                                    + b"[65535CX"],
     [page(at(1, 80))]),
    ("ESC[5C from a column past 80 stops at 80",
     [goto(2, 200) + E + b"[5CX"], [page(at(2, 80))]),

    # --- cursor position, home -------------------------------------------
    ("ESC[5;10H", [E + b"[5;10HX"], [page(at(5, 10))]),
    ("ESC[5;10;20H: column 10", [E + b"[5;10;20HX"], [page(at(5, 10))]),
    ("ESC[5H: column 1", [b"    " + E + b"[5HX"], [page(at(5, 1))]),
    ("ESC[0;0H clamps to 1,1", [b"\n\n  " + E + b"[0;0HX"], [page(at(1, 1))]),
    ("ESC[99;5H clamps the row to 61", [E + b"[99;5HX"], [page(at(61, 5))]),
    ("ESC[;5H: missing row is 0, so 1", [b"\n\n" + E + b"[;5HX"],
     [page(at(1, 5))]),
    ("ESC[5;H: missing column is 0, so 1", [b"   " + E + b"[5;HX"],
     [page(at(5, 1))]),
    ("ESC[-5;-3H: negatives count as 0", [b"\n\n   " + E + b"[-5;-3HX"],
     [page(at(1, 1))]),
    ("ESC[H homes", [b"\n\nABC" + E + b"[HX"], [page({1: b"X", 3: b"ABC"})]),
    ("ESC[F homes", [b"\n\nABC" + E + b"[FX"], [page({1: b"X", 3: b"ABC"})]),
    ("ESC[5F does nothing", [b"\n\nABC" + E + b"[5FX"],
     [page({3: b"ABCX"})]),

    # --- erasing ----------------------------------------------------------
    ("ESC[J clears and sets the flag", [b"ABC" + E + b"[JX"],
     [page({1: b"X"}, ff=True)]),
    ("ESC[0J the same", [b"ABC" + E + b"[0JX"], [page({1: b"X"}, ff=True)]),
    ("ESC[1J the same", [b"ABC" + E + b"[1JX"], [page({1: b"X"}, ff=True)]),
    ("ESC J (no bracket) the same", [b"ABC" + E + b"JX"],
     [page({1: b"X"}, ff=True)]),
    ("ESC[K in column 1 blanks the row",
     [b"A" * 80 + goto(1, 1) + E + b"[K"], [b""]),
    ("ESC[K in column 30 keeps 1..29, the cursor stays",
     [b"A" * 80 + goto(1, 30) + E + b"[KX"], [page({1: b"A" * 29 + b"X"})]),
    ("ESC[K keeps what lies beyond column 80",
     [goto(1, 161) + b"Z" + goto(1, 1) + b"A" * 80 + goto(1, 5) + E + b"[K"],
     [page({1: b"AAAA" + b" " * 156 + b"Z"})]),
    ("ESC[K past column 80 does nothing",
     [b"A" * 80 + goto(1, 81) + E + b"[K"], [page({1: b"A" * 80})]),

    # --- run-wide state across files -------------------------------------
    ("ESC[s in one file, ESC[u in the next",
     [goto(7, 9) + E + b"[s", E + b"[uX"],
     [b"", page(at(7, 9))]),
    ("ESC[u without a save: 1,1", [goto(7, 9) + E + b"[uX"],
     [page(at(1, 1))]),
    ("a saved column past 80 is restored",
     [goto(2, 170) + E + b"[s", E + b"[uX"],
     [b"", page({2: b" " * 160 + b"X"})]),
    ("the flag carries into later files, FF does not reset it",
     [b"A", b"B" + E + b"[2JC", b"D\x0cE", b""],
     [page({1: b"A"}), page({1: b"C"}, ff=True), page({1: b"E"}, ff=True),
      b"\x0c"]),
    ("the page and cursor start fresh in every file",
     [b"\n\nABC", b"X"], [page({3: b"ABC"}), page({1: b"X"})]),
]


def full_row(width: int = 80, byte: bytes = b"A") -> bytes:
    return byte * width


def numbered(count: int) -> bytes:
    """count numbered lines L001.. ended by CR LF."""
    return b"".join(b"L%03d\r\n" % r for r in range(1, count + 1))


def sauce(width: int, data_type: int = 1, comments: int = 0) -> bytes:
    """A SAUCE record of a character file `width` columns wide."""
    record = bytearray(b"SAUCE00" + b" " * 87)
    record += bytes([data_type, 1, width & 0xFF, width >> 8])
    record += bytes(6) + bytes([comments, 0]) + bytes(22)
    assert len(record) == 128
    return bytes(record)


MODERN = Settings(modern=True)

# (name, input files of one run, expected output of each file), played
# with the modern reading.
MODERN_CASES = [
    # --- acting finals ------------------------------------------------------
    ("A up n", [goto(5, 5) + E + b"[2AX"], [page(at(3, 5))]),
    ("A with a zero or missing count moves one",
     [goto(5, 5) + E + b"[0AX" + goto(5, 7) + E + b"[AY"],
     [page({4: b"    X Y"})]),
    ("A stops at row 1", [goto(5, 5) + E + b"[99AX"], [page(at(1, 5))]),
    ("B down n", [E + b"[3BX"], [page(at(4, 1))]),
    ("C right n, clamped to the last column",
     [E + b"[5CX" + goto(2, 1) + E + b"[999CY"],
     [page({1: b"     X", 2: b" " * 79 + b"Y"})]),
    ("D left n, stops at column 1",
     [goto(1, 10) + E + b"[3DX" + goto(2, 10) + E + b"[99DY"],
     [page({1: b" " * 6 + b"X", 2: b"Y"})]),
    ("E down n to column 1", [b"ABC" + E + b"[2EX"],
     [page({1: b"ABC", 3: b"X"})]),
    ("F up n to column 1", [goto(5, 5) + E + b"[2FX" + goto(5, 5) + E
                            + b"[FY"],
     [page({3: b"X", 4: b"Y"})]),
    ("G column n, clamped", [E + b"[10GX" + goto(2, 5) + E + b"[GY"
                             + goto(3, 1) + E + b"[300GZ"],
     [page({1: b" " * 9 + b"X", 2: b"Y", 3: b" " * 79 + b"Z"})]),
    ("f places as H does", [E + b"[5;10fX" + E + b"[7fY"],
     [page({5: b" " * 9 + b"X", 7: b"Y"})]),
    ("H: missing row is 1, extra fields ignored",
     [E + b"[;5HX" + E + b"[3;10;20HY"],
     [page({1: b"    X", 3: b" " * 9 + b"Y"})]),
    ("H clamps the column to the width and the row to the page",
     [E + b"[1;100HX" + E + b"[99;3HY"],
     [page({1: b" " * 79 + b"X", 99: b"  Y"})]),
    ("d row n, the column kept", [b"ABC" + E + b"[4dX"],
     [page({1: b"ABC", 4: b"   X"})]),
    ("J 0 (and missing) erases from the cursor to the end",
     [b"AAAA\r\nBBBB\r\nCCCC" + goto(2, 3) + E + b"[J"
      + b"\r\n\r\n" + b"DDDD" + goto(4, 2) + E + b"[0J"],
     [page({1: b"AAAA", 2: b"BB", 4: b"D"})]),
    ("J 1 erases from the start to the cursor, the cursor stays",
     [b"AAAA\r\nBBBB\r\nCCCC" + goto(2, 3) + E + b"[1JX"],
     [page({2: b"  XB", 3: b"CCCC"})]),
    ("J 2 and J 3 clear and home, without a form feed",
     [b"AAAA\r\nBBBB" + E + b"[2JX", b"AAAA\r\nBBBB" + E + b"[3JY"],
     [page({1: b"X"}), page({1: b"Y"})]),
    ("J with another mode changes nothing", [b"AAAA" + E + b"[5JX"],
     [page({1: b"AAAAX"})]),
    ("K 0, 1 and 2 erase parts of the row, the cursor stays",
     [b"AAAAAA" + goto(1, 3) + E + b"[KX\r\n"
      + b"BBBBBB" + goto(2, 3) + E + b"[1KY\r\n"
      + b"CCCCCC" + goto(3, 3) + E + b"[2KZ"],
     [page({1: b"AAX", 2: b"  YBBB", 3: b"  Z"})]),
    ("s and u save and restore", [goto(4, 6) + E + b"[s" + goto(9, 9)
                                  + E + b"[uX"],
     [page(at(4, 6))]),
    ("24-bit colour and m change nothing",
     [b"A" + E + b"[1;255;0;0t BCD" + E + b"[0;1;33mE"],
     [page({1: b"A BCDE"})]),
    ("other finals change nothing",
     [b"AB" + E + b"[5X" + E + b"[2@" + E + b"[L" + E + b"[6n" + E
      + b"[?7h" + b"C"],
     [page({1: b"ABC"})]),

    # --- controls -----------------------------------------------------------
    ("BS one column left, not past column 1",
     [b"AB\x08C\r\n\x08\x08D"], [page({1: b"AC", 2: b"D"})]),
    ("TAB to the next column 8k+1", [b"A\tB\tC" + goto(2, 8) + b"\tD"
                                     + goto(3, 9) + b"\tE"],
     [page({1: b"A" + b" " * 7 + b"B" + b" " * 7 + b"C",
            2: b" " * 8 + b"D", 3: b" " * 16 + b"E"})]),
    ("TAB stops at the last column", [goto(1, 78) + b"\tX"],
     [page(at(1, 80))]),
    ("LF goes to column 1", [b"AB\nC"], [page({1: b"AB", 2: b"C"})]),
    ("SUB ends the file", [b"AB\x1aCD\r\nEF"], [page({1: b"AB"})]),
    ("FF, BEL, NUL and DEL are glyphs", [b"A\x0cB\x07C\x00D\x7f"],
     [page({1: b"A\x0cB\x07C\x00D\x7f"})]),

    # --- the PC's wrap ------------------------------------------------------
    ("a full row then CR LF leaves an empty row",
     [full_row() + b"\r\nB"], [page({1: full_row(), 3: b"B"})]),
    ("a full row, CR LF, then ESC[A: the row after the full one",
     [full_row() + b"\r\n" + E + b"[AB\r\nC\r\n"],
     [page({1: full_row(), 2: b"B", 3: b"C"})]),
    ("moves count from the new row", [full_row() + E + b"[5CX"],
     [page({1: full_row(), 2: b" " * 5 + b"X"})]),
    ("K erases the new row",
     [goto(2, 1) + b"ZZ" + goto(1, 1) + full_row() + E + b"[K"],
     [page({1: full_row()})]),
    ("s and ESC 7 save column 1 of the new row",
     [full_row() + E + b"[s" + goto(9, 9) + E + b"[uX" + goto(3, 1)
      + full_row(80, b"B") + E + b"7" + goto(9, 9) + E + b"8Y"],
     [page({1: full_row(), 2: b"X", 3: full_row(80, b"B"), 4: b"Y"})]),
    ("BS stops at column 1, CR does nothing",
     [full_row() + b"\x08X" + goto(3, 1) + full_row() + b"\rY"],
     [page({1: full_row(), 2: b"X", 3: full_row(), 4: b"Y"})]),
    ("TAB counts from column 1 of the new row", [full_row() + b"\tX"],
     [page({1: full_row(), 2: b" " * 8 + b"X"})]),
    ("a wrap on the bottom row scrolls at once",
     [goto(10000, 1) + full_row() + b"X"],
     [page({9999: full_row(), 10000: b"X"})]),

    # --- files made for terminals -------------------------------------------
    ("3 full rows, each line-ended: a terminal's wrap",
     [(full_row() + b"\r\n") * 3 + b"B"],
     [page({1: full_row(), 2: full_row(), 3: full_row(), 4: b"B"})]),
    ("2 full rows are too few",
     [(full_row() + b"\r\n") * 2 + b"B"],
     [page({1: full_row(), 3: full_row(), 5: b"B"})]),
    ("9 of 10 line-ended (90%): a terminal's wrap",
     [(full_row() + b"\r\n") * 9 + full_row(80, b"C") + b"D\r\n"],
     [page({**{r: full_row() for r in range(1, 10)}, 10: full_row(80, b"C"),
            11: b"D"})]),
    ("8 of 9 line-ended (89%): the PC's wrap",
     [(full_row() + b"\r\n") * 8 + full_row(80, b"C") + b"D\r\n"],
     [page({**{r: full_row() for r in range(1, 17, 2)},
            17: full_row(80, b"C"), 18: b"D"})]),
    ("colours between the row and its CR LF are passed over",
     [(full_row() + E + b"[0;1m" + E + b"[1;2;3;4t\n") * 3],
     [page({1: full_row(), 2: full_row(), 3: full_row()})]),
    ("any other sequence between is not",
     [(full_row() + E + b"[?7h\r\n") * 3],
     [page({1: full_row(), 3: full_row(), 5: full_row()})]),
    ("full rows before the last full clear are not counted",
     [(full_row() + b"\r\n") * 3 + E + b"[2J" + full_row() + b"\r\nB",
      (full_row() + b"X") * 3 + E + b"[3J" + (full_row() + b"\r\n") * 3],
     [page({1: full_row(), 3: b"B"}),
      page({1: full_row(), 2: full_row(), 3: full_row()})]),
    ("a full row at the end of the file is not line-ended",
     [(full_row() + b"\r\n") * 9 + full_row()],
     [page({r: full_row() for r in range(1, 11)})]),

    # --- sequences: intermediates, private markers, bytes inside -----------
    ("private markers make a sequence inert",
     [goto(5, 5) + E + b"[?2A" + E + b"[<2A" + E + b"[=2A" + E
      + b"[>2AX"],
     [page(at(5, 5))]),
    ("an intermediate byte anywhere makes it inert",
     [goto(5, 5) + E + b"[2 A" + E + b"[ 2A" + E + b"[-2A" + E
      + b"[2$A" + E + b"[2!p" + b"X"],
     [page(at(5, 5))]),
    ("an intermediate past the 255 kept bytes still makes it inert",
     [goto(5, 5) + E + b"[" + b"0" * 300 + b"2 AX"], [page(at(5, 5))]),
    ("the count's digit is kept up to 255 bytes with the [",
     [E + b"[" + b"0" * 253 + b"7BX"], [page(at(8, 1))]),
    ("a digit past 255 bytes is dropped: a missing count is 1",
     [E + b"[" + b"0" * 254 + b"7BX"], [page(at(2, 1))]),
    ("a control inside a sequence acts and the sequence goes on",
     [goto(10, 5) + E + b"[2\rAX" + goto(20, 9) + E + b"[\t3AY"],
     [page({8: b"X", 17: b" " * 16 + b"Y"})]),
    ("LF and BS inside a sequence act", [b"AB" + E + b"[\n\x082CX"],
     [page({1: b"AB", 2: b"  X"})]),
    ("ESC inside a sequence abandons it and opens the next",
     [goto(10, 1) + E + b"[5" + E + b"[2AX"], [page(at(8, 1))]),
    ("DEL and high bytes abandon a sequence and are printed",
     [E + b"[5\xb0A" + E + b"[5\x7fB"], [page({1: b"\xb0A\x7fB"})]),
    ("SUB inside a sequence ends the file", [b"AB" + E + b"[5\x1aC"],
     [page({1: b"AB"})]),
    ("an unfinished sequence at the end is dropped",
     [b"AB" + E + b"[12;4"], [page({1: b"AB"})]),

    # --- the other escapes --------------------------------------------------
    ("ESC ESC drops the first ESC", [goto(5, 1) + E + E + b"[2AX"],
     [page(at(3, 1))]),
    ("ESC ( B and other escapes do nothing",
     [b"A" + E + b"(BB" + E + b"#8C" + E + b"cD" + E + b"ME"],
     [page({1: b"ABCDE"})]),
    ("ESC 7 and ESC 8 save and restore", [goto(3, 4) + E + b"7" + goto(9, 9)
                                          + E + b"8X"],
     [page(at(3, 4))]),
    ("strings print nothing up to BEL or ESC \\",
     [b"A" + E + b"]0;title\x07B" + E + b"P1$r\x1b\\C" + E + b"Xx\x07D"
      + E + b"^y\x1b\\E" + E + b"_z\x07F"],
     [page({1: b"ABCDEF"})]),
    ("nothing inside a string acts", [b"A" + E + b"]\r\n\x1a\x1b[2J\x08\x07B"],
     [page({1: b"AB"})]),
    ("an ESC not followed by \\ stays inside the string",
     [b"A" + E + b"]x\x1bX\x1b\\B"], [page({1: b"AB"})]),
    ("a control after ESC acts and the escape goes on",
     [b"AB" + E + b"\r(BC"], [page({1: b"CB"})]),
    ("DEL or a high byte after ESC ends it and is printed",
     [b"A" + E + b"\x7fB" + E + b"\xc4C" + E + b" \xc4D"],
     [page({1: b"A\x7fB\xc4C\xc4D"})]),
    ("SUB after ESC ends the file", [b"A" + E + b"\x1aB"], [page({1: b"A"})]),
    ("a lone ESC at the end is dropped", [b"AB" + E], [page({1: b"AB"})]),

    # --- every file afresh --------------------------------------------------
    ("cursor, saved position and form feed start afresh",
     [goto(5, 5) + E + b"[s" + E + b"[2J" + b"\x0c", E + b"[uX", b"Y"],
     [page({1: b"\x0c"}), page(at(1, 1)), page({1: b"Y"})]),
    ("a full row at the end of a file does not carry over",
     [full_row(), b"X"], [page({1: full_row()}), page({1: b"X"})]),
]

# (name, input files, expected outputs) with a terminal's wrap for every
# file (--wrap terminal).
TERMINAL_CASES = [
    ("a full row then CR LF leaves no blank row",
     [full_row() + b"\r\nB"], [page({1: full_row(), 2: b"B"})]),
    ("a full row then text wraps before the text",
     [full_row() + b"X"], [page({1: full_row(), 2: b"X"})]),
    ("a move cancels the wrap", [full_row() + E + b"[DX"],
     [page({1: b"A" * 78 + b"XA"})]),
    ("TAB cancels the wrap and stays in the last column",
     [full_row() + b"\tX"], [page({1: b"A" * 79 + b"X"})]),
    ("BS cancels the wrap", [full_row() + b"\x08X"],
     [page({1: b"A" * 78 + b"XA"})]),
    ("u cancels the wrap",
     [E + b"[1;80H" + E + b"[s" + goto(1, 1) + full_row() + E + b"[uX"],
     [page({1: b"A" * 79 + b"X"})]),
    ("K, m, s, inert sequences and ESC 7 keep it",
     [full_row() + E + b"[1;31m" + E + b"[s" + E + b"[?25l" + E + b"7"
      + E + b"(B" + E + b"]0;t\x07" + b"X" + full_row(79, b"B") + E
      + b"[KY"],
     [page({1: full_row(), 2: b"X" + b"B" * 78, 3: b"Y"})]),
    ("J 0 keeps it, J 2 cancels it",
     [full_row() + E + b"[0JX", full_row(80, b"B") + E + b"[2JY"],
     [page({1: b"A" * 79, 2: b"X"}), page({1: b"Y"})]),
    ("a wrap pending at the end of a file does not carry over",
     [full_row(), b"X"], [page({1: full_row()}), page({1: b"X"})]),
    ("--wrap pc doubles the rows a terminal's file ends",
     [(full_row() + b"\r\n") * 3], None),
]

# (name, settings, input files, expected outputs): the page's size.
SIZE_CASES = [
    ("modern: a tall page keeps its top", MODERN, [numbered(100)],
     [page({r: b"L%03d" % r for r in range(1, 101)})]),
    ("modern: LF on the bottom row scrolls",
     Settings(modern=True, rows=61), [numbered(61) + b"X"],
     [page({**{r - 1: b"L%03d" % r for r in range(2, 62)}, 61: b"X"})]),
    ("modern: a terminal's wrap on the bottom row scrolls on the next byte",
     Settings(modern=True, rows=61, wrap="terminal"), [numbered(60) + full_row() + b"X"],
     [page({**{r - 1: b"L%03d" % r for r in range(2, 61)},
            60: full_row(), 61: b"X"})]),
    ("modern: --rows N scrolls at row N", Settings(modern=True, rows=3),
     [numbered(4) + b"X"], [page({1: b"L003", 2: b"L004", 3: b"X"})]),
    ("modern: a 160-column row then CR LF",
     Settings(modern=True, columns=160), [full_row(160) + b"\r\nB"],
     [page({1: full_row(160), 3: b"B"})]),
    ("modern: moves clamp to the width", Settings(modern=True, columns=40),
     [E + b"[99CX\r\n" + E + b"[2;100HY" + goto(3, 38) + b"\tZ"],
     [page({1: b" " * 39 + b"X", 2: b" " * 39 + b"Y",
            3: b" " * 39 + b"Z"})]),
    ("console: the wrap and C after column N",
     Settings(columns=40), [b"A" * 41 + E + b"[99CX"],
     [page({1: b"A" * 40, 2: b"A" + b" " * 38 + b"X"})]),
    ("console: K erases to column N, keeps what lies beyond",
     Settings(columns=40),
     [goto(1, 45) + b"Z" + goto(1, 1) + b"A" * 40 + goto(1, 5) + E + b"[K"],
     [page({1: b"AAAA" + b" " * 40 + b"Z"})]),
    ("console: rows are cleared to max(160, N) blanks",
     Settings(columns=200), [goto(1, 250) + b"X", goto(1, 250) + b"X"],
     [page({1: b" " * 200 + b"X"}), page({1: b" " * 200 + b"X"})]),
    ("console: a narrow page still clears rows to 160",
     Settings(columns=10), [goto(1, 250) + b"X"],
     [page({1: b" " * 160 + b"X"})]),
]

# (name, settings, input files, expected outputs): -S and --columns.
SAUCE_CASES = [
    ("the record's width makes the page", Settings(modern=True, sauce=True),
     [full_row(160) + b"\r\nB\x1a" + sauce(160)],
     [page({1: full_row(160), 3: b"B"})]),
    ("--columns wins over the record",
     Settings(modern=True, sauce=True, columns=80),
     [full_row(160) + b"\x1a" + sauce(160)],
     [page({1: full_row(80), 2: full_row(80)})]),
    ("no record, no width: the next file is 80 columns again",
     Settings(sauce=True), [b"A" * 100 + sauce(100), b"A" * 100],
     [page({1: b"A" * 100}), page({1: b"A" * 80, 2: b"A" * 20})]),
    ("a width of 0 or above 255, or a record not of characters: 80",
     Settings(sauce=True),
     [b"A" * 81 + sauce(0), b"A" * 81 + sauce(256),
      b"A" * 81 + sauce(100, data_type=5)],
     [page({1: b"A" * 80, 2: b"A"})] * 3),
    ("the console reading obeys the width too", Settings(sauce=True),
     [b"A" * 132 + b"B" + sauce(132)],
     [page({1: b"A" * 132, 2: b"B"})]),
    ("-s strips without the width", Settings(strip_sauce=True),
     [b"A" * 100 + b"\x1a" + sauce(100)],
     [page({1: b"A" * 80, 2: b"A" * 20})]),
]


PARSE_COUNT_CASES = [
    (b"12", 12), (b" 7", 7), (b"+5", 5), (b" -5", 5), (b"- 5", 0),
    (b"5;10", 5), (b"?", 0), (b"", 0), (b"65537", 1), (b"-5", 0),
    (b"-0", 0), (b"+-5", 0), (b"  +12x3", 12), (b"007", 7),
]


class PageModelTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name):
                self.assertEqual(convert(files), expected)

    def test_modern_cases(self):
        for name, files, expected in MODERN_CASES:
            with self.subTest(name):
                self.assertEqual(convert(files, MODERN), expected)

    def test_terminal_wrap_cases(self):
        terminal = Settings(modern=True, wrap="terminal")
        for name, files, expected in TERMINAL_CASES:
            with self.subTest(name):
                if expected is None:  # the rule forced the other way
                    self.assertEqual(convert(files, Settings(modern=True, wrap="pc")),
                                     [page({1: full_row(), 3: full_row(), 5: full_row()})])
                else:
                    self.assertEqual(convert(files, terminal), expected)

    def test_sizes_and_sauce(self):
        for name, settings, files, expected in SIZE_CASES + SAUCE_CASES:
            with self.subTest(name):
                self.assertEqual(convert(files, settings), expected)

    def test_sauce_record(self):
        comment = b"COMNT" + b"c" * 64
        cases = [
            (b"AB\x1a" + sauce(160), b"AB", 160),
            (b"AB\x1a" + comment + sauce(90, comments=1), b"AB", 90),
            # a comment count with no block where it points: only the SUB
            (b"AB\x1a" + sauce(90, comments=2), b"AB", 90),
            (b"AB\x1a\x1a" + sauce(90), b"AB\x1a", 90),
            (b"AB" + sauce(90)[:-1], b"AB" + sauce(90)[:-1], 0),
            (b"", b"", 0),
        ]
        for data, kept, width in cases:
            with self.subTest(data=data[:12]):
                self.assertEqual(strip_sauce(data), kept)
                self.assertEqual(sauce_width(data), width)

    def test_output_mapping(self):
        raw = b"\x0cA\x00\x02\xb0\x7f\x1b\r\n"
        self.assertEqual(map_output(raw, utf8=True, lf=True),
                         "\x0cA \u263b\u2591\u2302\u2190\n".encode())
        self.assertEqual(map_output(raw, utf8=False, lf=False), raw)
        self.assertEqual(map_output(b"A\x0cB\r\n", utf8=True, lf=True, modern=True),
                         "A\u2640B\n".encode())

    def test_parse_count(self):
        for text, value in PARSE_COUNT_CASES:
            with self.subTest(text=text):
                self.assertEqual(parse_count(text), value)


if __name__ == "__main__":
    unittest.main()
