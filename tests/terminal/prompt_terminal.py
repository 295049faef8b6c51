#!/usr/bin/env python3
"""The program in a real terminal: ansipage run in a tmux pane (80 x 25
unless a scenario asks for another width), driven with send-keys and
signals and read back with capture-pane; on a pseudo-terminal whose other
side is this script, which answers the cursor style query as a terminal
would (tmux does not); and under script(1) on a window of absurd size.

    prompt_terminal.py ANSIPAGE_BINARY SCENARIO [--tmux TMUX]
    prompt_terminal.py ANSIPAGE_BINARY --list

Each scenario runs in a fresh temporary directory on a tmux server of its
own (tmux -L with a unique socket name), so runs never collide. The program
is started by a small shell script that records `stty -g` before and after
it and its exit code; every scenario checks that the terminal's settings
came back unchanged. Waiting is done by polling the pane for the expected
screen, with a generous time limit.

Exit status 0 when the scenario passes, 1 when it fails, 2 on a usage error.
"""

import argparse
import fcntl
import os
import select
import shlex
import shutil
import signal
import subprocess
import struct
import sys
import tempfile
import termios
import time
import tty

TIME_LIMIT = 20.0   # seconds to wait for an expected screen
POLL = 0.02         # seconds between two looks at the pane

PROMPT = "Enter filename (Wildcards are OK) : "
FIELD_COLUMN = len(PROMPT) + 1   # the field's first column, 37
CONVERTED = "\u263b  Converted  > "


class Failure(Exception):
    pass


# ---------------------------------------------------------------------------
# The terminal
# ---------------------------------------------------------------------------

def tmux(run, *args):
    """Runs a tmux command on the scenario's own server; returns its output."""
    result = subprocess.run([run["tmux"], "-L", run["socket"], "-f", run["conf"], "-u"] + list(args),
                            capture_output=True, text=True, encoding="utf-8",
                            env=run["env"])
    if result.returncode != 0:
        raise Failure("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
    return result.stdout


# Runs the program in a process group of its own that has the terminal, as
# a job-control shell does, so that SIGTSTP stops it (the pane's own process
# group is orphaned, and there a stop is discarded). It writes the program's
# process id to "pid" and exits with the program's code.
LAUNCHER = """
import os, signal, sys
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    with open("pid.tmp", "w") as out:
        out.write("%d\\n" % os.getpid())
    os.rename("pid.tmp", "pid")
    os.execv(sys.argv[1], sys.argv[1:])
_, status = os.waitpid(pid, 0)
os.tcsetpgrp(0, os.getpgrp())
sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
"""


def start(program, directory, tmux_path, before_exec="", args=(), columns=80, job=False):
    """Starts the program with `args` in a new pane of `columns` x 25, from a
    script that records the terminal's settings before and after it, its
    process id and its exit code. `before_exec` is shell text run just before
    the program; `job` runs it as a job of its own (LAUNCHER)."""
    script = os.path.join(directory, "run.sh")
    command = " ".join(shlex.quote(word) for word in [program] + list(args))
    with open(script, "w") as out:
        out.write("cd %s\n" % shlex.quote(directory))
        out.write("stty -g > stty.before\n")
        if job:
            with open(os.path.join(directory, "launcher.py"), "w") as launcher:
                launcher.write(LAUNCHER)
            out.write("sh -c %s\n" % shlex.quote(
                "%s exec %s launcher.py %s" % (before_exec, shlex.quote(sys.executable), command)))
        else:
            out.write("sh -c %s\n" % shlex.quote("echo $$ > pid; %s exec %s" % (before_exec, command)))
        out.write("echo $? > rc.tmp && mv rc.tmp rc\n")
        out.write("stty -g > stty.after.tmp && mv stty.after.tmp stty.after\n")
        # The pane stays as the program left it until the server is stopped.
        out.write("exec sleep 3600\n")
    conf = os.path.join(directory, "tmux.conf")
    with open(conf, "w") as out:
        out.write("set -g status off\n")   # all 25 rows for the pane
    # The server's socket goes into the scenario's directory, and with it.
    env = dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm-256color", TMUX_TMPDIR=directory)
    env.pop("TMUX", None)
    run = {"tmux": tmux_path, "socket": "ansipage-%d-%d" % (os.getpid(), time.monotonic_ns()),
           "conf": conf, "env": env, "dir": directory}
    tmux(run, "new-session", "-d", "-x", str(columns), "-y", "25", "-s", "prompt", "sh " + shlex.quote(script))
    return run


def stop(run):
    subprocess.run([run["tmux"], "-L", run["socket"], "kill-server"], capture_output=True, env=run["env"])


def screen(run):
    return tmux(run, "capture-pane", "-p", "-t", "prompt").split("\n")


def cursor(run):
    x, y = tmux(run, "display-message", "-p", "-t", "prompt", "#{cursor_x} #{cursor_y}").split()
    return int(x) + 1, int(y) + 1   # 1-based column and row


def wait_for(run, what, test, limit=TIME_LIMIT):
    """Polls the pane until test(rows) holds; fails with the screen shown."""
    deadline = time.monotonic() + limit
    while True:
        rows = screen(run)
        if test(rows):
            return rows
        if time.monotonic() > deadline:
            raise Failure("waited in vain for %s; the screen shows:\n%s" % (what, "\n".join(rows)))
        time.sleep(POLL)


def wait_for_file(run, name):
    path = os.path.join(run["dir"], name)
    deadline = time.monotonic() + TIME_LIMIT
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise Failure("waited in vain for %s; the screen shows:\n%s" % (name, "\n".join(screen(run))))
        time.sleep(POLL)
    with open(path) as f:
        return f.read().strip()


def prompt_row(rows):
    """The 1-based row that holds the prompt, or 0."""
    for number, row in enumerate(rows, 1):
        if row.startswith(PROMPT.rstrip()):
            return number
    return 0


def field_text(rows, row):
    """The field as drawn, trailing blanks removed."""
    return rows[row - 1][FIELD_COLUMN - 1:FIELD_COLUMN - 1 + 40].rstrip()


def wait_for_field(run, row, text, position=None):
    """Waits until the field shows `text` and, when given, the cursor stands
    at `position` of the field."""
    def shown(rows):
        if field_text(rows, row) != text:
            return False
        return position is None or cursor(run) == (FIELD_COLUMN + position - 1, row)
    wait_for(run, "the field %r with the cursor at %s" % (text, position), shown)


def wait_for_prompt(run):
    rows = wait_for(run, "the prompt", prompt_row)
    return prompt_row(rows)


def wait_for_header(run):
    """Waits until the batch's header is shown; returns the screen."""
    return wait_for(run, "the header", lambda rows: any(r.startswith("Files to convert") for r in rows))


def wait_for_credit(run, what, limit=TIME_LIMIT):
    """Waits until the credit line that ends a run is shown; returns the screen."""
    return wait_for(run, what, lambda rows: any("ansipage 1.0" in r for r in rows), limit)


def send(run, *keys):
    tmux(run, "send-keys", "-t", "prompt", *keys)


def type_text(run, text):
    tmux(run, "send-keys", "-t", "prompt", "-l", text)


def signal_program(run, number):
    os.kill(int(wait_for_file(run, "pid")), number)


def pane_tty(run):
    return tmux(run, "display-message", "-p", "-t", "prompt", "#{pane_tty}").strip()


def terminal_mode(run):
    """The pane terminal's settings as `stty -g` gives them, read from outside."""
    result = subprocess.run(["stty", "-g", "-F", pane_tty(run)], capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure("stty -F failed: %s" % result.stderr.strip())
    return result.stdout.strip()


def mode_before(run):
    wait_for_file(run, "pid")
    with open(os.path.join(run["dir"], "stty.before")) as f:
        return f.read().strip()


def wait_until_stopped(run, pid):
    """Waits until the process `pid` is stopped (state T)."""
    deadline = time.monotonic() + TIME_LIMIT
    while True:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        if state == "T":
            return
        if time.monotonic() > deadline:
            raise Failure("the program did not stop (state %s); the screen shows:\n%s"
                          % (state, "\n".join(screen(run))))
        time.sleep(POLL)


def check_stopped_mode(run, pid):
    """While the program is stopped the terminal has its own mode back."""
    wait_until_stopped(run, pid)
    stopped, before = terminal_mode(run), mode_before(run)
    if stopped != before:
        raise Failure("while stopped the terminal's settings differ:\n  before  %s\n  stopped %s"
                      % (before, stopped))


def finish(run, expected_code):
    """Waits for the end; checks the exit code and the terminal's settings."""
    code = int(wait_for_file(run, "rc"))
    after = wait_for_file(run, "stty.after")
    with open(os.path.join(run["dir"], "stty.before")) as f:
        before = f.read().strip()
    if code != expected_code:
        raise Failure("exit code %d, expected %d; the screen shows:\n%s"
                      % (code, expected_code, "\n".join(screen(run))))
    if after != before:
        raise Failure("the terminal's settings changed:\n  before %s\n  after  %s" % (before, after))


def expect(condition, message, run):
    if not condition:
        raise Failure("%s; the screen shows:\n%s" % (message, "\n".join(screen(run))))


def write(directory, name, data):
    path = os.path.join(directory, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


# ---------------------------------------------------------------------------
# Scenarios
# ---------------------------------------------------------------------------

# Editing keys one step at a time, from an empty field in overwrite mode:
# (keys for send-keys, or text to type; the field shown afterwards; the
# cursor's position in the field).
EDIT_STEPS = [
    ("type", "junk", "junk", 5),
    ("keys", ["F3"], "", 1),                          # the initial text back
    ("type", "qq art/*.txt", "qq art/*.txt", 13),
    ("keys", ["C-Left"], "qq art/*.txt", 12),         # from a blank: the word's last letter
    ("keys", ["C-Left"], "qq art/*.txt", 2),          # the last letter of the word before
    ("keys", ["C-Right"], "qq art/*.txt", 4),         # the next word's start
    ("keys", ["C-Home"], "art/*.txt", 1),             # everything before the cursor goes
    ("keys", ["End"], "art/*.txt", 10),
    ("keys", ["BSpace", "BSpace", "BSpace"], "art/*.", 7),
    ("type", "anx", "art/*.anx", 10),
    ("keys", ["Left"], "art/*.anx", 9),
    ("keys", ["DC"], "art/*.an", 9),
    ("type", "s", "art/*.ans", 10),
    ("keys", ["Home"], "art/*.ans", 1),
    ("keys", ["DC"], "rt/*.ans", 1),
    ("keys", ["Right"], "rt/*.ans", 2),
    ("keys", ["Left"], "rt/*.ans", 1),
    ("keys", ["IC"], "rt/*.ans", 1),                  # insert mode
    ("type", "a", "art/*.ans", 2),                    # pushes the rest right
    ("keys", ["End"], "art/*.ans", 10),
    ("type", " old", "art/*.ans old", 14),
    ("keys", ["C-Left"], "art/*.ans old", 13),
    ("keys", ["C-Left"], "art/*.ans old", 9),
    ("keys", ["Right"], "art/*.ans old", 10),
    ("keys", ["C-End"], "art/*.ans", 10),             # blanks from the cursor on
]


def scenario_edit(program, directory, tmux_path):
    write(directory, "art/one.ans", b"Hello\r\n\x1b[2;5HWorld")
    write(directory, "art/Two.ans", b"2")
    write(directory, "art/notes.txt", b"not matched")
    run = start(program, directory, tmux_path)
    try:
        row = wait_for_prompt(run)
        # tmux does not answer the cursor style query, so the field starts in
        # the overwrite mode of the fallback shape; a terminal that tells a
        # block cursor starts it in insert mode. Ins makes it overwrite.
        type_text(run, "ab")
        wait_for_field(run, row, "ab", 3)
        send(run, "Home")
        wait_for_field(run, row, "ab", 1)
        type_text(run, "x")
        wait_for(run, "a typed x", lambda rows: field_text(rows, row) in ("xb", "xab"))
        if field_text(screen(run), row) == "xab":
            send(run, "IC")
        send(run, "F3")
        wait_for_field(run, row, "", 1)
        for kind, keys, text, position in EDIT_STEPS:
            if kind == "type":
                type_text(run, keys)
            else:
                send(run, *keys)
            wait_for_field(run, row, text, position)
        send(run, "Enter")
        rows = wait_for_credit(run, "the end of the batch")
        finish(run, 0)
        expect(field_text(rows, row) == "art/*.ans", "the field is not shown as last drawn", run)
        expect(rows[row] == "Files to convert ART/*.ANS", "no header with the upper-cased pattern", run)
        expect(rows[row + 2:row + 4] == [CONVERTED + "ART/ONE.ANS", CONVERTED + "ART/TWO.ANS"],
               "the status lines are wrong", run)
        with open(os.path.join(directory, "art/ONE.ASC"), "rb") as f:
            expect(f.read() == b"Hello\r\n    World\r\n", "art/ONE.ASC is wrong", run)
        expect(os.path.exists(os.path.join(directory, "art/TWO.ASC")), "art/TWO.ASC is missing", run)
    finally:
        stop(run)


def scenario_escape(program, directory, tmux_path):
    """Esc after typing: the empty pattern, the typed text still shown. The
    Esc key is sent alone and nothing follows it: the program must take it
    as Esc after its short wait, not as the start of a key sequence."""
    write(directory, "one.ans", b"1")
    run = start(program, directory, tmux_path)
    try:
        row = wait_for_prompt(run)
        type_text(run, "*.ans")
        wait_for_field(run, row, "*.ans", 6)
        send(run, "Escape")
        rows = wait_for_header(run)
        finish(run, 0)
        expect(field_text(rows, row) == "*.ans", "the edited field is not shown", run)
        expect(rows[row] == "Files to convert", "the pattern is not empty", run)
        expect(not os.path.exists(os.path.join(directory, "ONE.ASC")), "a file was converted", run)
    finally:
        stop(run)


def scenario_control_byte(program, directory, tmux_path):
    """A typed control character (Ctrl-A, byte 1) is a character of the
    field, shown as its glyph."""
    run = start(program, directory, tmux_path)
    try:
        row = wait_for_prompt(run)
        type_text(run, "a")
        wait_for_field(run, row, "a", 2)
        send(run, "C-a")
        wait_for_field(run, row, "a\u263a", 3)
        type_text(run, "b")
        wait_for_field(run, row, "a\u263ab", 4)
        send(run, "Enter")
        rows = wait_for_header(run)
        finish(run, 0)
        expect(rows[row] == "Files to convert A\u263aB", "the header does not show the glyph", run)
    finally:
        stop(run)


def scenario_ctrl_c_prompt(program, directory, tmux_path):
    """Ctrl-C typed at the prompt is Ctrl-Break: "^C" after the typed text, a
    line end, exit code 255 and the terminal's settings back; the keys typed
    after it are dropped, so no batch runs."""
    write(directory, "one.ans", b"1")
    run = start(program, directory, tmux_path)
    try:
        row = wait_for_prompt(run)
        type_text(run, "abc")
        wait_for_field(run, row, "abc", 4)
        send(run, "C-c", "*", ".", "a", "n", "s", "Enter")
        finish(run, 255)
        rows = screen(run)
        expect(rows[row - 1] == PROMPT + "abc^C", "no ^C after the typed text", run)
        expect(cursor(run) == (1, row + 1), "no line end after the ^C", run)
        expect(not any(r.startswith("Files to convert") for r in rows), "the batch ran", run)
        expect(not os.path.exists(os.path.join(directory, "ONE.ASC")), "a file was converted", run)
    finally:
        stop(run)


def signal_scenario(number, code, shows_break):
    def scenario(program, directory, tmux_path):
        run = start(program, directory, tmux_path)
        try:
            row = wait_for_prompt(run)
            type_text(run, "abc")
            wait_for_field(run, row, "abc", 4)
            signal_program(run, number)
            finish(run, code)
            rows = screen(run)
            if shows_break:
                expect(rows[row - 1] == PROMPT + "abc^C", "no ^C after the typed text", run)
                expect(cursor(run) == (1, row + 1), "no line end after the ^C", run)
            expect(not any(r.startswith("Files to convert") for r in rows), "the batch ran", run)
        finally:
            stop(run)
    return scenario


def scenario_stop(program, directory, tmux_path):
    """A failed write stops the run (here: a file size limit of 0 and a page
    larger than the output buffer); the terminal comes back as it was."""
    write(directory, "big.ans", (b"x" * 79 + b"\r\n") * 61)   # about 4860 bytes of page
    run = start(program, directory, tmux_path, before_exec="ulimit -f 0;")
    try:
        row = wait_for_prompt(run)
        type_text(run, "*.ans")
        wait_for_field(run, row, "*.ans", 6)
        send(run, "Enter")
        finish(run, 101)
        # Standard output is the same terminal: the message follows the status line.
        expect(any(r.startswith("  Converting  > BIG.ANSRuntime error 101 at ") for r in screen(run)),
               "no stop message", run)
    finally:
        stop(run)


def scenario_typed_ahead(program, directory, tmux_path):
    """Keys typed before the program reads them, an R among them, reach the
    field: the start-up position query neither drops them nor takes the R as
    the end of its answer (the prompt then comes on the row after the echo of
    the typed keys, not at the bottom)."""
    run = start(program, directory, tmux_path, before_exec="sleep 1;")
    try:
        wait_for_file(run, "pid")
        type_text(run, "abRc")
        row = wait_for_prompt(run)
        expect(row == 2, "the prompt is on row %d, not 2" % row, run)
        wait_for_field(run, row, "abRc", 5)
        send(run, "Enter")
        rows = wait_for_header(run)
        finish(run, 0)
        expect(rows[row] == "Files to convert ABRC", "the header does not name the typed keys", run)
    finally:
        stop(run)


def scenario_ctrl_space(program, directory, tmux_path):
    """Ctrl-Space (NUL) is an extended key that does nothing: the letter after
    it is typed (S is not Del's scan code) and Enter after it ends the edit."""
    run = start(program, directory, tmux_path)
    try:
        row = wait_for_prompt(run)
        type_text(run, "ab")
        wait_for_field(run, row, "ab", 3)
        send(run, "Home")
        wait_for_field(run, row, "ab", 1)
        send(run, "C-Space")
        type_text(run, "S")
        wait_for_field(run, row, "Sb", 2)
        send(run, "C-Space")
        send(run, "Enter")
        rows = wait_for_header(run)
        finish(run, 0)
        expect(rows[row] == "Files to convert SB", "the header does not show the typed letter", run)
    finally:
        stop(run)


def scenario_sigtstp(program, directory, tmux_path):
    """SIGTSTP at the prompt: stopped with the terminal's own mode; SIGCONT
    takes the key mode again and draws the field again (it was scribbled over
    meanwhile); the edit goes on."""
    run = start(program, directory, tmux_path, job=True)
    try:
        row = wait_for_prompt(run)
        type_text(run, "abc")
        wait_for_field(run, row, "abc", 4)
        pid = int(wait_for_file(run, "pid"))
        os.kill(pid, signal.SIGTSTP)
        check_stopped_mode(run, pid)
        with open(pane_tty(run), "w") as tty:
            tty.write("\x1b[%d;%dHscribbled" % (row, FIELD_COLUMN))
        wait_for_field(run, row, "scribbled")
        os.kill(pid, signal.SIGCONT)
        wait_for_field(run, row, "abc", 4)
        type_text(run, "d")   # shown at once only if the key mode is back
        wait_for_field(run, row, "abcd", 5)
        send(run, "Enter")
        rows = wait_for_credit(run, "the end of the run")
        finish(run, 0)
        expect(rows[row] == "Files to convert ABCD", "the edit did not go on", run)
    finally:
        stop(run)


# A batch long enough to be stopped in the middle: each file clears the page
# a million times (about a quarter of a second; two with the sanitizers).
# Each clear is followed by a restore and a save, so that the saved position
# at the file's last clear hangs on every clear before it: play cannot start
# at the last clear, and every clear is played.
BATCH_FILES = 12
BATCH_LIMIT = 90.0   # seconds for the whole batch


def write_long_batch(directory):
    write(directory, "S00.ANS", b"\x1b[2J\x1b[u\x1b[s" * (1 << 20) + b"\f")
    for i in range(1, BATCH_FILES):
        os.link(os.path.join(directory, "S00.ANS"), os.path.join(directory, "S%02d.ANS" % i))


def wait_for_batch(run):
    wait_for(run, "the batch under way", lambda rows: any(r.startswith("  Converting  > ") for r in rows))


def scenario_sigtstp_batch(program, directory, tmux_path):
    """Ctrl-Z during the batch: stopped at once with the terminal's own mode;
    after SIGCONT the run's mode comes back and the batch goes on to the end."""
    write_long_batch(directory)
    run = start(program, directory, tmux_path, args=["*.ANS"], job=True)
    try:
        wait_for_batch(run)
        send(run, "C-z")
        pid = int(wait_for_file(run, "pid"))
        check_stopped_mode(run, pid)
        expect(not any("ansipage 1.0" in r for r in screen(run)), "the batch was over before the stop", run)
        os.kill(pid, signal.SIGCONT)
        # The run's mode (no echo) again while the batch goes on.
        deadline = time.monotonic() + TIME_LIMIT
        while terminal_mode(run) == mode_before(run):
            expect(time.monotonic() < deadline and not os.path.exists(os.path.join(directory, "rc")),
                   "the run's mode did not come back after SIGCONT", run)
            time.sleep(POLL)
        rows = wait_for_credit(run, "the end of the batch", BATCH_LIMIT)
        finish(run, 0)
        expect(sum(r.startswith(CONVERTED) for r in rows) == BATCH_FILES, "not every file was converted", run)
        for i in range(BATCH_FILES):
            with open(os.path.join(directory, "S%02d.ASC" % i), "rb") as f:
                expect(f.read() == b"\f", "S%02d.ASC is wrong" % i, run)
    finally:
        stop(run)


def scenario_sigquit_batch(program, directory, tmux_path):
    """Ctrl-\\ during the batch: the run ends with 131, the terminal's own
    mode back and no temporary file left. (A job of its own, as Ctrl-\\
    would end the pane's shell too.)"""
    write_long_batch(directory)
    run = start(program, directory, tmux_path, args=["*.ANS"], job=True)
    try:
        wait_for_batch(run)
        send(run, "C-\\")
        finish(run, 128 + signal.SIGQUIT)
        expect(not any("ansipage 1.0" in r for r in screen(run)), "the batch went on to the end", run)
        left = [name for name in os.listdir(directory) if name.startswith(".ansipage-")]
        expect(not left, "temporary files left: %s" % left, run)
    finally:
        stop(run)


CREDIT = "ansipage 1.0 - ANSI screens turned into plain text, page by page"


def credit_scenario(columns):
    """The credit line in a window of `columns`: right-aligned on one row
    (cut to columns - 1 characters where it does not fit), after an empty row."""
    def scenario(program, directory, tmux_path):
        write(directory, "one.ans", b"1")
        run = start(program, directory, tmux_path, args=["one.ans"], columns=columns)
        try:
            rows = wait_for(run, "the credit line", lambda rows: any(r.startswith(CREDIT[:30].rstrip()) or
                                                                      r.endswith(CREDIT) for r in rows))
            finish(run, 0)
            rows = screen(run)
            at = next(i for i, r in enumerate(rows) if CREDIT[:20] in r)
            text = CREDIT if len(CREDIT) < columns else CREDIT[:columns - 1]
            expected = " " * (columns - 1 - len(text)) + text
            expect(rows[at] == expected.rstrip(), "the credit row is %r, not %r" % (rows[at], expected), run)
            expect(rows[at - 1] == "", "no empty row before the credit line", run)
            expect(rows[at + 1] == "", "the credit line takes more than one row", run)
            expect(cursor(run) == (1, at + 2), "the cursor is not at the start of the next row", run)
        finally:
            stop(run)
    return scenario


def scenario_long_status_lines(program, directory, tmux_path):
    """Status lines longer than the window's 80 columns, once the window has
    filled and scrolls: the outcome stands at the start of a line's first
    row, where "Converting" stood, and the next line starts on the row after
    its last character, with no empty row after a line of exactly 80
    columns."""
    exact = "D" * 56     # "Writing Error!> T/" + 56 + "/A.ANS": 80 columns
    longer = "E" * 100   # a converted line of 124 columns
    for i in range(30):  # the tree's own files come first and fill the window
        write(directory, "t/f%02d.ans" % i, b"f")
    write(directory, "t/%s/a.ans" % exact, b"a")
    os.mkdir(os.path.join(directory, "t", exact, "A.ASC"))   # in the way: "Writing Error!"
    write(directory, "t/%s/b.ans" % longer, b"b")
    run = start(program, directory, tmux_path, args=["-r", "t"])
    try:
        rows = wait_for_credit(run, "the end of the batch")
        finish(run, 0)
        failed = "Writing Error!> T/%s/A.ANS" % exact
        converted = CONVERTED + "T/%s/B.ANS" % longer   # its glyph is one column
        expected = [CONVERTED + "T/F29.ANS", failed, converted[:80], converted[80:], "",
                    " " * (79 - len(CREDIT)) + CREDIT]
        while rows and rows[-1] == "":
            rows.pop()
        expect(rows[-len(expected):] == expected, "the last rows are not %r" % expected, run)
    finally:
        stop(run)


def scenario_page_to_terminal(program, directory, tmux_path):
    """A page written to a terminal (-c, or - for standard input) without -u
    comes in UTF-8, every byte as its code page 437 glyph, and never holds a
    byte 0x80 to 0x9F of its own (an 8-bit CSI, a window title); to a pipe
    the page keeps its bytes."""
    del tmux_path  # the terminal here is a pseudo-terminal of this script's
    art = b"A\x9b2J\x9d0;TITLE\x9c end " + bytes(range(0x80, 0x100))
    write(directory, "one.ans", art)
    piped = subprocess.run([program, "-c", "one.ans"], cwd=directory, stdin=subprocess.DEVNULL,
                           capture_output=True)
    if piped.returncode != 0 or b"\x9b2J\x9d0;TITLE\x9c" not in piped.stdout:
        raise Failure("to a pipe the page does not keep its bytes: %r" % piped.stdout)
    expected = piped.stdout.decode("cp437").encode("utf-8")
    problems = []
    for name, args, stdin in [("-c", ["-c", "one.ans"], None), ("-", ["-"], "one.ans")]:
        master, slave = os.openpty()
        tty.setraw(slave)   # the bytes as written, line ends included
        with open(os.path.join(directory, stdin) if stdin else os.devnull, "rb") as source:
            process = subprocess.Popen([program] + args, cwd=directory, stdin=source, stdout=slave,
                                       stderr=subprocess.PIPE)
        os.close(slave)
        output = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:   # the other side closed
                break
            if not chunk:
                break
            output += chunk
        os.close(master)
        process.wait(timeout=TIME_LIMIT)
        if process.returncode != 0:
            problems.append("%s: exit code %d" % (name, process.returncode))
        if output != expected:
            problems.append("%s: the page on the terminal is %r, not %r" % (name, output, expected))
        text = output.decode("utf-8", "replace")
        if any(0x80 <= ord(c) <= 0x9F for c in text):
            problems.append("%s: a C1 control reached the terminal" % name)
    if problems:
        raise Failure("\n".join(problems))


def scenario_huge_window(program, directory, tmux_path):
    """A terminal of 60000 x 40000 that does not answer the position query
    (script's terminal, its output a file): the run ends normally and the
    file is converted."""
    del tmux_path  # the terminal here is script's
    write(directory, "one.ans", b"Hello\r\n\x1b[2;5HWorld")
    command = ("stty rows 40000 cols 60000; stty -g > stty.before; %s one.ans; echo $? > rc; "
               "stty -g > stty.after" % shlex.quote(program))
    with open(os.path.join(directory, "typescript"), "wb") as out:
        process = subprocess.Popen(["script", "-qec", command, "/dev/null"], cwd=directory,
                                   stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT)
        try:
            process.wait(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
            process.stdin.close()
    def read(name):
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            raise Failure("no %s; script wrote %r" % (name, open(os.path.join(directory, "typescript"), "rb").read()))
        with open(path, "rb") as f:
            return f.read()
    if read("rc").strip() != b"0":
        raise Failure("exit code %s" % read("rc").strip().decode())
    if read("ONE.ASC") != b"Hello\r\n    World\r\n":
        raise Failure("ONE.ASC is %r" % read("ONE.ASC"))
    if read("stty.after") != read("stty.before"):
        raise Failure("the terminal's settings changed")


# ---------------------------------------------------------------------------
# A scripted terminal: the cursor style query answered, late or not at all
# ---------------------------------------------------------------------------

STYLE_QUERY = b"\x1bP$q q\x1b\\"      # DECRQSS for DECSCUSR
ATTRIBUTES_QUERY = b"\x1b[c"             # primary device attributes
POSITION_QUERY = b"\x1b[6n"
ATTRIBUTES = b"\x1b[?62;22c"
HOME, INS = b"\x1b[H", b"\x1b[2~"


def style_answer(style):
    return b"\x1bP1$r%d q\x1b\\" % style


def run_on_pty(program, directory, answer, keys):
    """Runs the program on a pseudo-terminal of 80 x 25. The cursor position
    query is answered at once, and the style and attributes queries with the
    bytes `answer`. Once the field is drawn, `keys` are sent. Returns the program's output, its exit code and whether
    the terminal's settings came back."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    before = termios.tcgetattr(slave)
    process = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=slave,
                               cwd=directory, start_new_session=True)
    output = b""
    answered_position = answered_style = sent_keys = False
    deadline = time.monotonic() + TIME_LIMIT
    try:
        while process.poll() is None:
            if time.monotonic() > deadline:
                raise Failure("the program did not end; it wrote %r" % output)
            ready, _, _ = select.select([master], [], [], POLL)
            if ready:
                output += os.read(master, 65536)
            if not answered_position and POSITION_QUERY in output:
                os.write(master, b"\x1b[2;1R")
                answered_position = True
            if not answered_style and ATTRIBUTES_QUERY in output:
                if answer:
                    os.write(master, answer)
                answered_style = True
            drawn = output.find(b" " * 40, output.find(ATTRIBUTES_QUERY))
            if answered_style and not sent_keys and drawn >= 0:
                os.write(master, keys)
                sent_keys = True
        while select.select([master], [], [], POLL)[0]:
            try:
                output += os.read(master, 65536)
            except OSError:
                break
        return output, process.returncode, termios.tcgetattr(slave) == before
    finally:
        if process.poll() is None:
            process.kill()
        os.close(master)
        os.close(slave)


# (name, what the terminal sends on the queries, keys after "ab" and Home,
# the header's pattern, a DECSCUSR the program must have sent)
STYLE_CASES = [
    ("steady block: insert", style_answer(2) + ATTRIBUTES, b"x", b"XAB", None),
    ("blinking block: insert", style_answer(1) + ATTRIBUTES, b"x", b"XAB", None),
    ("steady underline: overwrite", style_answer(4) + ATTRIBUTES, b"x", b"XB", None),
    ("bar: insert", style_answer(6) + ATTRIBUTES, b"x", b"XAB", None),
    ("no style answer: overwrite", ATTRIBUTES, b"x", b"XB", None),
    ("block, then Ins", style_answer(2) + ATTRIBUTES, INS + b"x", b"XB", b"\x1b[4 q"),
    ("no answer, then Ins", ATTRIBUTES, INS + b"x", b"XAB", b"\x1b[2 q"),
    # The program stops waiting for an answer after a while; an answer that
    # comes later is a swallowed sequence, not typed text.
    ("no answer at all", b"", style_answer(2) + b"x", b"XB", None),
]


def scenario_cursor_style(program, directory, tmux_path):
    del tmux_path  # the terminal here is this script
    problems = []
    for name, answer, keys, pattern, shape in STYLE_CASES:
        output, code, restored = run_on_pty(program, directory, answer, b"ab" + HOME + keys + b"\r")
        header = b"Files to convert " + pattern + b"\r"
        if code != 0:
            problems.append("%s: exit code %d" % (name, code))
        if header not in output:
            problems.append("%s: no header %r in %r" % (name, header, output))
        if shape is not None and shape not in output:
            problems.append("%s: the cursor shape %r was not set" % (name, shape))
        if not restored:
            problems.append("%s: the terminal's settings changed" % name)
    if problems:
        raise Failure("\n".join(problems))


SCENARIOS = {
    "edit_keys": scenario_edit,
    "escape": scenario_escape,
    "control_byte": scenario_control_byte,
    "ctrl_c_prompt": scenario_ctrl_c_prompt,
    "ctrl_break": signal_scenario(signal.SIGINT, 255, True),
    "sigterm": signal_scenario(signal.SIGTERM, 128 + signal.SIGTERM, False),
    "sighup": signal_scenario(signal.SIGHUP, 128 + signal.SIGHUP, False),
    "sigquit": signal_scenario(signal.SIGQUIT, 128 + signal.SIGQUIT, False),
    "sigquit_batch": scenario_sigquit_batch,
    "sigtstp": scenario_sigtstp,
    "sigtstp_batch": scenario_sigtstp_batch,
    "typed_ahead": scenario_typed_ahead,
    "ctrl_space": scenario_ctrl_space,
    "credit_60": credit_scenario(60),
    "credit_200": credit_scenario(200),
    "huge_window": scenario_huge_window,
    "long_status_lines": scenario_long_status_lines,
    "page_to_terminal": scenario_page_to_terminal,
    "stop": scenario_stop,
    "cursor_style": scenario_cursor_style,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("scenario", nargs="?", choices=sorted(SCENARIOS))
    parser.add_argument("--tmux", default="tmux")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    if args.list:
        print("\n".join(sorted(SCENARIOS)))
        return 0
    if args.scenario is None:
        parser.error("a scenario is needed")
    tmux_path = shutil.which(args.tmux)
    if tmux_path is None:
        print("tmux not found (%s): the terminal tests need it" % args.tmux, file=sys.stderr)
        return 1
    directory = tempfile.mkdtemp(prefix="ansipage-terminal-")
    try:
        SCENARIOS[args.scenario](os.path.abspath(args.program), directory, tmux_path)
    except Failure as failure:
        print("%s: %s" % (args.scenario, failure), file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    print("%s: passed" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
