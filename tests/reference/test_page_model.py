"""Checks of the reference page model against the page and interpreter rules.

Run:  python3 -m unittest tests/reference/test_page_model.py
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from page_model import convert, parse_count  # noqa: E402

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

    def test_parse_count(self):
        for text, value in PARSE_COUNT_CASES:
            with self.subTest(text=text):
                self.assertEqual(parse_count(text), value)


if __name__ == "__main__":
    unittest.main()
