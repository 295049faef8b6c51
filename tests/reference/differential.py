#!/usr/bin/env python3
"""Differential check of ansipage against the reference page model.

    differential.py ANSIPAGE_BINARY [--corpus DIR] [--random N] [--seed S]
                    [--batch K] [--keep] [--options OPTS]...

Input files come from the repository's examples/ folder (its *.ANS files),
from --corpus DIR (every regular file in it) and from N random streams.
Each group of files is one run of the program: the files are copied into a
fresh temporary directory as F0000.ANS, F0001.ANS, ... (the program takes
matched names in byte order, so this is also the order of play), the program
is run there as `ANSIPAGE_BINARY [OPTS] '*.*'` with standard input from
/dev/null (plain console mode), and every F*.ASC it writes is compared byte
for byte with the model's output for the same files played in the same
order with the same options.  Under the console reading the saved cursor
position and the form-feed flag carry over between the files of one run, in
the program and in the model alike.

Each --options OPTS (a blank-separated list of -m, -S, -s, -u, --lf,
--unix-lines, --columns N, --rows N, --wrap RULE) is one more pass over
every input; without any, one pass without options.  Random streams of a
pass with -m also hold the sequences and controls of the modern reading,
and a third of them are rows as terminals get them: mostly full rows of the
page's width, most of them followed by CR LF or LF (after colours at times),
so that the choice of the wrap goes both ways, and some are UTF-8 art
(valid, or spoilt by one flaw); those of a pass with -S or -m often end in a
SAUCE record.

Exit status 0 when everything matches, 1 on any difference (each one is
reported with the file, the first differing offset and both outputs around
it), 2 on a usage error.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from page_model import Settings, convert, map_output  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))

ESC = b"\x1b"
CONTEXT = 60          # bytes shown on each side of a difference
MAX_REPORTS = 20      # differences reported in full


# ---------------------------------------------------------------------------
# Options: the program's command line and the model's settings
# ---------------------------------------------------------------------------

class Pass:
    """One set of options: the arguments, the model's settings and how the
    program maps its pages (-u, --lf)."""

    def __init__(self, text: str):
        self.args = text.split()
        self.settings = Settings()
        self.utf8 = False
        self.lf = False
        words = list(self.args)
        while words:
            word = words.pop(0)
            if word in ("-m", "--modern"):
                self.settings.modern = True
                self.settings.sauce = True
                self.utf8 = self.lf = True
            elif word in ("-S", "--sauce"):
                self.settings.sauce = True
            elif word in ("-s", "--strip-sauce"):
                self.settings.strip_sauce = True
            elif word in ("-u", "--utf8"):
                self.utf8 = True
            elif word == "--lf":
                self.lf = True
            elif word == "--unix-lines":
                self.settings.unix_lines = True
            elif word == "--wrap" and words:
                self.settings.wrap = words.pop(0)
            elif word in ("--columns", "--rows") and words:
                setattr(self.settings, word[2:], int(words.pop(0)))
            else:
                raise ValueError("an option the model does not know: %s"
                                 % word)

    def describe(self) -> str:
        return " ".join(self.args) or "no options"

    def expected(self, files: list) -> list:
        return [map_output(page, self.utf8, self.lf, self.settings.modern)
                for page in convert(files, self.settings)]


# ---------------------------------------------------------------------------
# Running one batch
# ---------------------------------------------------------------------------

def input_name(i: int) -> str:
    return "F%04d.ANS" % i


def output_name(i: int) -> str:
    return "F%04d.ASC" % i


def run_batch(binary: str, one: Pass, batch: list, keep: bool) -> list:
    """Run the program once on batch [(label, bytes)] with the options of
    `one`; return problems as (label, message) pairs."""
    problems = []
    expected = one.expected([data for _, data in batch])
    tmp = tempfile.mkdtemp(prefix="ansipage-diff-")
    try:
        for i, (_, data) in enumerate(batch):
            with open(os.path.join(tmp, input_name(i)), "wb") as f:
                f.write(data)
        try:
            proc = subprocess.run([binary] + one.args + ["*.*"], cwd=tmp,
                                  stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=600)
        except subprocess.TimeoutExpired:
            problems.append(("(run)", "the program did not finish"))
            return problems
        if proc.returncode != 0:
            problems.append(("(run)", "exit code %d\nstdout: %r\nstderr: %s"
                             % (proc.returncode, proc.stdout[-2000:],
                                proc.stderr[-2000:].decode("utf-8",
                                                           "replace"))))
        wanted = set()
        for i, (label, data) in enumerate(batch):
            wanted.add(input_name(i))
            wanted.add(output_name(i))
            path = os.path.join(tmp, output_name(i))
            if not os.path.isfile(path):
                problems.append((label, "%s was not written"
                                 % output_name(i)))
                continue
            with open(path, "rb") as f:
                actual = f.read()
            if actual != expected[i]:
                message = describe(output_name(i), actual, expected[i])
                if len(batch[i][1]) <= 400:
                    message += "\n  input:   %r" % batch[i][1]
                problems.append((label, message))
        extra = sorted(set(os.listdir(tmp)) - wanted)
        if extra:
            problems.append(("(run)", "unexpected files left: %r" % extra))
        if problems and keep:
            print("kept the inputs and outputs of this run in %s" % tmp)
        return problems
    finally:
        if not (problems and keep):
            shutil.rmtree(tmp, ignore_errors=True)


def describe(name: str, actual: bytes, expected: bytes) -> str:
    """Where two outputs first differ, with both shown around that place."""
    n = 0
    while n < len(actual) and n < len(expected) and actual[n] == expected[n]:
        n += 1
    line = expected[:n].count(b"\n") + 1
    lo = max(0, n - CONTEXT)
    return ("%s differs at byte %d (output line %d); lengths program %d, "
            "model %d\n  program: %r\n  model:   %r"
            % (name, n, line, len(actual), len(expected),
               actual[lo:n + CONTEXT], expected[lo:n + CONTEXT]))


# ---------------------------------------------------------------------------
# Random streams
# ---------------------------------------------------------------------------

TERMINATORS = b"ABCDFHJKhlmnsu"
NEAR_TERMINATORS = b"fkSUxEGLM"
SPECIAL_NUMBERS = [0, 1, 2, 5, 9, 10, 20, 60, 61, 62, 79, 80, 81, 159, 160,
                   161, 200, 254, 255, 256, 300, 999, 65535, 65536, 65537,
                   99999, 131083]


def random_number(rng: random.Random) -> bytes:
    r = rng.random()
    if r < 0.5:
        return b"%d" % rng.randint(0, 99)
    if r < 0.85:
        return b"%d" % rng.choice(SPECIAL_NUMBERS)
    if r < 0.95:
        return b"0" * rng.randint(1, 4) + b"%d" % rng.randint(0, 99)
    return b"%d" % rng.randint(0, 10 ** rng.randint(1, 12))


def random_params(rng: random.Random) -> bytes:
    """Parameter text biased toward the bytes ParseCount looks at."""
    out = bytearray()
    for _ in range(rng.choice([0, 0, 1, 1, 1, 2, 2, 3, 5])):
        r = rng.random()
        if r < 0.45:
            out += random_number(rng)
        elif r < 0.65:
            out += b";"
        elif r < 0.75:
            out += rng.choice([b"-", b"+", b"--", b"+-", b"-+"])
        elif r < 0.85:
            out += b" " * rng.randint(1, 3)
        elif r < 0.92:
            out += rng.choice([b"?", b"=", b"<", b">", b"!", b"\""])
        elif r < 0.97:
            out.append(rng.choice(NEAR_TERMINATORS))
        else:
            out.append(rng.choice(b"\r\n\x0c\x1b\x00"))
    return bytes(out)


def random_final(rng: random.Random) -> bytes:
    r = rng.random()
    if r < 0.7:
        return bytes([rng.choice(b"ABCDHKsumABCDHm")])
    if r < 0.9:
        return bytes([rng.choice(TERMINATORS)])
    if r < 0.95:
        # no terminator yet: the sequence swallows what follows
        return bytes([rng.choice(NEAR_TERMINATORS)])
    return b""


def random_sequence(rng: random.Random, allow_erase: bool) -> bytes:
    r = rng.random()
    if r < 0.85:
        intro = b"["
    elif r < 0.92:
        intro = b""               # ESC5A, ESC Hello: the first byte is lost
    elif r < 0.96:
        intro = ESC + b"["        # ESC ESC[5A
    else:
        intro = bytes([rng.randint(32, 126)])
    final = random_final(rng)
    while final == b"J" and not allow_erase:
        final = random_final(rng)
    return ESC + intro + random_params(rng) + final


def printable_run(rng: random.Random, length: int) -> bytes:
    out = bytearray()
    for _ in range(length):
        r = rng.random()
        if r < 0.75:
            out.append(rng.randint(33, 126))
        elif r < 0.88:
            out.append(32)
        elif r < 0.96:
            out.append(rng.randint(128, 255))
        else:
            out.append(rng.choice(b"\x00\x07\x08\x09\x1a\x7f\x01\x0b"))
    return bytes(out)


def goto(row: int, col: int) -> bytes:
    return ESC + b"[%d;%dH" % (row, col)


def random_chunk(rng: random.Random, allow_erase: bool) -> bytes:
    r = rng.random()
    if r < 0.22:
        return printable_run(rng, rng.randint(1, 12))
    if r < 0.27:
        return printable_run(rng, rng.randint(60, 400))
    if r < 0.31:
        return b" " * rng.randint(1, 100)
    if r < 0.40:
        return rng.choice([b"\r", b"\n", b"\r\n", b"\r\n", b"\n\r"])
    if r < 0.42:
        return b"\x0c"
    if r < 0.44:
        return rng.choice([b"\n", b"\r\n"]) * rng.randint(20, 90)
    if r < 0.74:
        return random_sequence(rng, allow_erase)
    if r < 0.78:
        # rows past column 160, up to the 255 limit and beyond
        col = rng.choice([81, 161, 200, 255, 256, 300, 65535])
        row = rng.randint(0, 63)
        text = printable_run(rng, rng.randint(1, 3))
        return (goto(row, col) + text) * rng.choice([1, 2, 50, 120])
    if r < 0.82:
        return rng.choice([ESC + b"[s", ESC + b"[u", ESC + b"u", ESC + b"s"])
    if r < 0.85:
        return goto(61, rng.choice([79, 80])) + printable_run(rng, 3)
    if r < 0.88:
        return ESC + b"[%dB" % rng.choice([99, 99999, 65597]) + b"\n"
    if r < 0.91:
        return ESC + rng.choice([b"[K", b"[0K", b"[2K", b"K"])
    if r < 0.93:
        # a sequence longer than the 255 bytes kept of it
        pad = b" " * rng.randint(250, 258)
        return ESC + b"[" + pad + random_number(rng) + random_final(rng)
    if r < 0.95 and allow_erase:
        return ESC + rng.choice([b"[2J", b"[J", b"[1J", b"J"])
    if r < 0.97:
        return ESC + b"[" + rng.choice([b"-", b" -", b"- ", b"+"]) \
            + random_number(rng) + bytes([rng.choice(b"ABCDH")])
    return ESC + rng.choice([b"[H", b"[F", b"[5F", b"[;H", b"[5;H", b"[5H"])


# The modern reading: every final, intermediates, private markers, the
# other escapes and strings, and the controls it acts on.
MODERN_FINALS = b"ABCDEFGHJKdfsumtX@LhlnrSTcqp`~"
CONTROLS = b"\x08\x09\x0a\x0d\x0c\x07\x00\x1b"


def random_modern_sequence(rng: random.Random) -> bytes:
    r = rng.random()
    if r < 0.55:
        body = random_number(rng) if rng.random() < 0.7 else b""
        while rng.random() < 0.4:
            body += b";" + (random_number(rng) if rng.random() < 0.8
                            else b"")
        final = bytes([rng.choice(MODERN_FINALS)])
        if final in (b"J", b"K"):
            body = rng.choice([b"", b"0", b"1", b"2", b"3", b"4"])
        return ESC + b"[" + body + final
    if r < 0.62:   # a private marker
        return ESC + b"[" + bytes([rng.choice(b"<=>?")]) \
            + random_number(rng) + bytes([rng.choice(MODERN_FINALS)])
    if r < 0.69:   # an intermediate byte somewhere
        inter = bytes([rng.randint(0x20, 0x2F)])
        num = random_number(rng)
        body = rng.choice([inter + num, num + inter, num + inter + num])
        return ESC + b"[" + body + bytes([rng.choice(MODERN_FINALS)])
    if r < 0.76:   # a byte inside a sequence that acts or abandons it
        inside = bytes([rng.choice(CONTROLS + b"\x7f\x80\xb0\xff\x1a")])
        return ESC + b"[" + random_number(rng) + inside \
            + random_number(rng) + bytes([rng.choice(b"ABCDGHd")])
    if r < 0.82:   # ESC 7, ESC 8, ESC ( B, ESC # 8, ESC c, ESC ESC
        return ESC + rng.choice([b"7", b"8", b"(B", b"#8", b"c", b"D", b"M",
                                 ESC, b"(", b" \x7f", b"\r(0"])
    if r < 0.88:   # strings
        opener = bytes([rng.choice(b"]PX^_")])
        inside = printable_run(rng, rng.randint(0, 20))
        if rng.random() < 0.3:
            inside += rng.choice([b"\r\n", ESC + b"[2J", ESC + b"X", b"\x1a"])
        end = rng.choice([b"\x07", ESC + b"\\", b""])
        return ESC + opener + inside + end
    if r < 0.94:   # 24-bit colours of newer art editors
        return ESC + b"[%d;%d;%d;%dt" % (rng.randint(0, 1), rng.randint(0, 255),
                                         rng.randint(0, 255), rng.randint(0, 255))
    # a sequence longer than the bytes kept of it
    return ESC + b"[" + b"0" * rng.randint(250, 258) + random_number(rng) \
        + bytes([rng.choice(b"ABCDG ")]) + rng.choice([b"", b"A"])


def random_modern_chunk(rng: random.Random, allow_erase: bool) -> bytes:
    r = rng.random()
    if r < 0.35:
        return random_modern_sequence(rng)
    if r < 0.50:
        return bytes([rng.choice(CONTROLS[:-1])]) * rng.randint(1, 3)
    if r < 0.58:
        # a full row, then what a deferred wrap meets
        width = rng.choice([79, 80, 80, 81, 132, 160])
        return printable_run(rng, width) + rng.choice(
            [b"\r\n", b"\n", b"X", b"\t", b"\x08", ESC + b"[K", ESC + b"[m",
             ESC + b"[s", ESC + b"[A", ESC + b"7", b""])
    if r < 0.60:
        return b"\x1a" if rng.random() < 0.3 else b""
    return random_chunk(rng, allow_erase)


def sauce_tail(rng: random.Random) -> bytes:
    """A SAUCE record, often with the SUB before it and now and then a
    comment block: the width a character file (or another kind) gives."""
    width = rng.choice([0, 1, 40, 79, 80, 100, 132, 160, 255, 256, 300])
    kind = 1 if rng.random() < 0.85 else rng.choice([0, 2, 5])
    comments = rng.choice([0, 0, 0, 1, 2])
    record = bytearray(b"SAUCE00" + bytes(rng.randint(32, 126)
                                         for _ in range(87)))
    record += bytes([kind, 1, width & 0xFF, width >> 8]) + bytes(6)
    record += bytes([comments, rng.randint(0, 1)]) + bytes(22)
    block = b""
    if comments and rng.random() < 0.8:
        block = b"COMNT" + b"c" * (64 * comments)
    sub = b"\x1a" if rng.random() < 0.8 else b""
    return sub + block + bytes(record)


def terminal_rows(rng: random.Random, width: int) -> bytes:
    """Full rows of `width`, each followed by a line end most of the time
    (so that the share of line-ended rows lies around 90%), with colours,
    moves, text and clears between now and then."""
    ended = rng.choice([1.0, 0.95, 0.9, 0.85, 0.7])
    out = bytearray()
    for _ in range(rng.randint(1, 20)):
        r = rng.random()
        if r < 0.75:
            out += bytes(rng.choice(b"AB #\xb0\xdb\xc4") for _ in range(width))
            if rng.random() < 0.3:
                out += ESC + rng.choice([b"[0m", b"[1;31m", b"[0;1;2;3t",
                                         b"[?25l", b"[m"])
            if rng.random() < ended:
                out += rng.choice([b"\r\n", b"\r\n", b"\n", b"\r"])
            else:
                out += rng.choice([b"X", ESC + b"[A", ESC + b"[5C", ESC + b"[K",
                                   ESC + b"[s", b"\x08", b"\t", b""])
        elif r < 0.9:
            out += printable_run(rng, rng.randint(1, width - 1)) + b"\r\n"
        elif r < 0.95:
            out += random_modern_sequence(rng)
        else:
            out += ESC + rng.choice([b"[2J", b"[3J", b"[J", b"[H"])
    return bytes(out)


# Characters of UTF-8 art: glyphs of high bytes, of control bytes (which
# must never act) and of DEL, the blank U+00A0, characters without a glyph
# (placed as "?"), one of four bytes.
UTF8_CHARACTERS = "█▀▄░▒▓─│┌┐└┘■ÇÿαΣ\u00a0☺♪◘○◙♀←→↑▲⌂▁▕◢€😀"


def utf8_art(rng: random.Random, width: int) -> bytes:
    """A stream of UTF-8 art: the modern reading's pieces without high
    bytes, with characters of UTF-8_CHARACTERS among them; at times one
    flaw (a lone high byte, a cut character, U+FFFD) keeps it code page 437."""
    base = terminal_rows(rng, width) if rng.random() < 0.5 else \
        b"".join(random_modern_chunk(rng, True) for _ in range(rng.randint(1, 40)))
    out = bytearray()
    for b in base:
        if b >= 0x80 or rng.random() < 0.1:
            out += rng.choice(UTF8_CHARACTERS).encode("utf-8")
        elif b != 0x1A:
            out.append(b)
    if not out:
        out += "█".encode("utf-8")
    r = rng.random()
    if r < 0.1:
        out.insert(rng.randint(0, len(out)), rng.choice([0xB0, 0xDB, 0xC4, 0xFF]))
    elif r < 0.15:
        out += "\ufffd".encode("utf-8")
    elif r < 0.2:
        out += "█".encode("utf-8")[:2]
    return bytes(out)


def random_stream(rng: random.Random, modern: bool = False,
                  sauce: bool = False, width: int = 80) -> bytes:
    if rng.random() < 0.03:
        return b""
    if modern and rng.random() < 0.33:
        return terminal_rows(rng, width)
    if modern and rng.random() < 0.15:
        return utf8_art(rng, width)
    allow_erase = rng.random() < 0.2
    count = rng.choice([1, 3, 10, 30, 60, 150, 400])
    chunk = random_modern_chunk if modern else random_chunk
    data = b"".join(chunk(rng, allow_erase)
                    for _ in range(rng.randint(1, count)))
    if sauce and rng.random() < 0.6:
        return data + sauce_tail(rng)
    r = rng.random()
    if r < 0.05:
        data += ESC                           # a lone ESC at the end
    elif r < 0.10:
        data += ESC + b"[12;4"                # an unfinished sequence
    elif r < 0.15 and data:
        data = data[:rng.randint(0, len(data))]   # cut anywhere
    return data


# ---------------------------------------------------------------------------
# Main
# ---------------------------------------------------------------------------

def ans_files(folder: str, only_ans: bool) -> list:
    out = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            continue
        if only_ans and not name.upper().endswith(".ANS"):
            continue
        with open(path, "rb") as f:
            out.append((path, f.read()))
    return out


def chunks(items: list, size: int) -> list:
    return [items[i:i + size] for i in range(0, len(items), size)]


def random_batches(rng: random.Random, count: int, one: Pass) -> list:
    """`count` random streams in runs of 1 to 8 files."""
    batches = []
    made = 0
    run = 0
    while made < count:
        size = min(rng.choice([1, 2, 3, 4, 5, 6, 8]), count - made)
        run += 1
        group = [("random stream %d" % (made + j),
                  random_stream(rng, one.settings.modern,
                                one.settings.sauce,
                                one.settings.columns or 80))
                 for j in range(size)]
        made += size
        batches.append(("random run %d" % run, group))
    return batches


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("binary", help="the ansipage program to check")
    ap.add_argument("--corpus", help="folder of ANSI screen files")
    ap.add_argument("--random", type=int, default=0, metavar="N",
                    help="number of random streams")
    ap.add_argument("--seed", type=int, default=1, metavar="S")
    ap.add_argument("--batch", type=int, default=20, metavar="K",
                    help="corpus files per run of the program (default 20)")
    ap.add_argument("--keep", action="store_true",
                    help="keep the temporary folder of a failing run")
    ap.add_argument("--options", action="append", metavar="OPTS",
                    help="one more pass with these options (repeatable)")
    args = ap.parse_args()

    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        print("not an executable program: %s" % binary, file=sys.stderr)
        return 2
    try:
        passes = [Pass(text) for text in (args.options or [""])]
    except ValueError as error:
        print(error, file=sys.stderr)
        return 2

    files = []     # (description, [(label, bytes)]) of every pass
    examples = os.path.join(REPO, "examples")
    if os.path.isdir(examples):
        found = ans_files(examples, only_ans=True)
        if found:
            files.append(("examples", found))
    if args.corpus:
        if not os.path.isdir(args.corpus):
            print("no such folder: %s" % args.corpus, file=sys.stderr)
            return 2
        found = ans_files(args.corpus, only_ans=False)
        for k, group in enumerate(chunks(found, max(1, args.batch))):
            files.append(("corpus run %d" % (k + 1), group))

    total_files = 0
    runs = 0
    reported = 0
    failures = 0
    for one in passes:
        rng = random.Random(args.seed)
        batches = files + random_batches(rng, args.random, one)
        if not batches:
            print("nothing to check: no examples, no --corpus, no --random",
                  file=sys.stderr)
            return 2
        for description, batch in batches:
            total_files += len(batch)
            runs += 1
            problems = run_batch(binary, one, batch, args.keep)
            for label, message in problems:
                failures += 1
                if reported < MAX_REPORTS:
                    reported += 1
                    print("MISMATCH with %s in %s, %s (seed %d):\n%s\n"
                          % (one.describe(), description, label, args.seed,
                             message))
    if failures:
        if failures > reported:
            print("... and %d more differences" % (failures - reported))
        print("FAILED: %d differences in %d files over %d runs"
              % (failures, total_files, runs))
        return 1
    print("OK: %d files in %d runs match the model (%s; seed %d)"
          % (total_files, runs, "; ".join(p.describe() for p in passes),
             args.seed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
