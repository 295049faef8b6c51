#!/usr/bin/env python3
"""Differential check of ansipage against the reference page model.

    differential.py ANSIPAGE_BINARY [--corpus DIR] [--random N] [--seed S]
                    [--batch K] [--keep]

Input files come from the repository's examples/ folder (its *.ANS files),
from --corpus DIR (every regular file in it) and from N random streams.
Each group of files is one run of the program: the files are copied into a
fresh temporary directory as F0000.ANS, F0001.ANS, ... (the program takes
matched names in byte order, so this is also the order of play), the program
is run there as `ANSIPAGE_BINARY '*.*'` with standard input from /dev/null
(plain console mode), and every F*.ASC it writes is compared byte for byte
with the model's output for the same files played in the same order.  The
saved cursor position and the form-feed flag carry over between the files
of one run, in the program and in the model alike.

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

from page_model import convert  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))

ESC = b"\x1b"
CONTEXT = 60          # bytes shown on each side of a difference
MAX_REPORTS = 20      # differences reported in full


# ---------------------------------------------------------------------------
# Running one batch
# ---------------------------------------------------------------------------

def input_name(i: int) -> str:
    return "F%04d.ANS" % i


def output_name(i: int) -> str:
    return "F%04d.ASC" % i


def run_batch(binary: str, batch: list, keep: bool) -> list:
    """Run the program once on batch [(label, bytes)]; return problems as
    (label, message) pairs."""
    problems = []
    expected = convert([data for _, data in batch])
    tmp = tempfile.mkdtemp(prefix="ansipage-diff-")
    try:
        for i, (_, data) in enumerate(batch):
            with open(os.path.join(tmp, input_name(i)), "wb") as f:
                f.write(data)
        try:
            proc = subprocess.run([binary, "*.*"], cwd=tmp,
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


def random_stream(rng: random.Random) -> bytes:
    if rng.random() < 0.03:
        return b""
    allow_erase = rng.random() < 0.2
    count = rng.choice([1, 3, 10, 30, 60, 150, 400])
    data = b"".join(random_chunk(rng, allow_erase)
                    for _ in range(rng.randint(1, count)))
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
    args = ap.parse_args()

    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        print("not an executable program: %s" % binary, file=sys.stderr)
        return 2

    batches = []   # (description, [(label, bytes)])
    examples = os.path.join(REPO, "examples")
    if os.path.isdir(examples):
        files = ans_files(examples, only_ans=True)
        if files:
            batches.append(("examples", files))
    if args.corpus:
        if not os.path.isdir(args.corpus):
            print("no such folder: %s" % args.corpus, file=sys.stderr)
            return 2
        files = ans_files(args.corpus, only_ans=False)
        for k, group in enumerate(chunks(files, max(1, args.batch))):
            batches.append(("corpus run %d" % (k + 1), group))
    rng = random.Random(args.seed)
    made = 0
    run = 0
    while made < args.random:
        size = min(rng.choice([1, 2, 3, 4, 5, 6, 8]), args.random - made)
        run += 1
        group = [("random stream %d (seed %d)" % (made + j, args.seed),
                  random_stream(rng)) for j in range(size)]
        made += size
        batches.append(("random run %d" % run, group))

    if not batches:
        print("nothing to check: no examples, no --corpus, no --random",
              file=sys.stderr)
        return 2

    total_files = 0
    reported = 0
    failures = 0
    for description, batch in batches:
        total_files += len(batch)
        problems = run_batch(binary, batch, args.keep)
        for label, message in problems:
            failures += 1
            if reported < MAX_REPORTS:
                reported += 1
                print("MISMATCH in %s, %s:\n%s\n" % (description, label,
                                                     message))
    if failures:
        if failures > reported:
            print("... and %d more differences" % (failures - reported))
        print("FAILED: %d differences in %d files over %d runs"
              % (failures, total_files, len(batches)))
        return 1
    print("OK: %d files in %d runs match the model (seed %d)"
          % (total_files, len(batches), args.seed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
