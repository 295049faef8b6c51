#!/usr/bin/env python3
"""Reads the colours of generated pages back from a real browser or terminal.

    page_colours.py browser COLOUR_PAGES [--chromium PATH]
                    [--ansipage PATH --screen FILE [--keep PNG]]
    page_colours.py tmux COLOUR_PAGES [--tmux PATH]

COLOUR_PAGES writes the pages (NAME.htm, NAME.txt, NAME.cells) into a
temporary folder. `browser` renders each NAME.htm in headless Chromium, one
window the size of the page, and reads every cell's colours from the
screenshot (a PNG decoded with zlib alone, png_reader.py): the left half of a half
block is its foreground, the right half and a blank its background; it
also checks that the text the browser gives for copying is the page's
text, that blinking text blinks unless the reader asks for less motion, and
the title. `tmux` plays each NAME.txt in a tmux window and reads every
cell's colours back with `capture-pane -e`. Both compare them with
NAME.cells, what the attribute page says. With --screen, `browser` also
converts a real screen with the program (--html) and checks that the
browser's text of its page is the program's -u page; --keep saves that
page's screenshot.

Exit 0 when all agree, 1 with every difference, 77 (skipped) when the
browser, its font or tmux is absent.
"""

import argparse
import html as html_text
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from png_reader import read_png  # noqa: E402

SKIP = 77
CELL_WIDTH, CELL_HEIGHT = 8, 16
PAGES = ["console-numbers", "modern-numbers", "blink", "ice", "truecolour", "erase", "title"]


def read_cells(path):
    """The page's size and its cells: (row, column) -> (glyph, fg, bg, blink),
    glyph 1 for a left half block, 0 for a blank, 2 for another character."""
    with open(path) as f:
        columns, rows = map(int, f.readline().split())
        cells = {}
        for line in f:
            row, column, half, fg, bg, blink = line.split()
            cells[(int(row), int(column))] = (int(half), int(fg, 16), int(bg, 16), blink == "1")
    return columns, rows, cells


# --- PNG ---

def decode_png(data):
    """(width, height, rows of RGB tuples) of a screenshot."""
    width, height, _, _, rows, _ = read_png(data)
    return width, height, [[tuple(row[3 * x:3 * x + 3]) for x in range(width)] for row in rows]


def trimmed_lines(text):
    """The lines of `text` without trailing blanks, and no empty last ones."""
    lines = [line.rstrip(" ") for line in text.split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def rgb(value):
    return (value >> 16, value >> 8 & 255, value & 255)


def render(chromium, page, shot, width, height, folder, reduced_motion=True):
    """Renders `page` in a window of `width` x `height` pixels into the PNG
    `shot`; returns the text a reader copies from its <pre> (the browser's
    innerText) and how many animations run, both read from the DOM by a
    hidden probe."""
    with open(page, encoding="utf-8") as f:
        html = f.read()
    probe = os.path.join(folder, "probe.htm")
    with open(probe, "w", encoding="utf-8") as f:
        f.write(html + "<script>const t = document.createElement('textarea'); t.id = 'copied';"
                " t.style.display = 'none'; t.textContent = document.querySelector('pre').innerText;"
                " t.dataset.animations = document.getAnimations().length;"
                " document.body.appendChild(t);</script>\n")
    # Blinking text is drawn steady when the reader asks for reduced
    # motion, so its colours can be read at any moment.
    motion = ["--force-prefers-reduced-motion"] if reduced_motion else []
    dom = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                          "--force-device-scale-factor=1", *motion,
                          "--host-resolver-rules=MAP * ~NOTFOUND", f"--window-size={width},{height}",
                          f"--screenshot={shot}", "--dump-dom", "file://" + probe],
                         capture_output=True, text=True, timeout=60, check=True).stdout
    copied = re.search(r'<textarea id="copied"[^>]*data-animations="(\d+)"[^>]*>(.*?)</textarea>', dom, re.S)
    if not copied:
        return "", -1
    return html_text.unescape(copied.group(2)), int(copied.group(1))


def check_screen(chromium, ansipage, screen, keep, folder):
    """A real screen converted by the program as the README recommends for
    today's art (-m): its HTML page's text in the browser is its -u page."""
    page = os.path.join(folder, "screen.htm")
    with open(page, "wb") as f:
        f.write(subprocess.run([ansipage, "-m", "--html", "-c", screen], capture_output=True, check=True).stdout)
    plain = subprocess.run([ansipage, "-m", "-c", screen], capture_output=True, check=True).stdout
    lines = trimmed_lines(plain.decode("utf-8").lstrip("\f"))
    shot = keep or os.path.join(folder, "screen.png")
    copied, _ = render(chromium, page, shot, 80 * CELL_WIDTH, len(lines) * CELL_HEIGHT, folder)
    if trimmed_lines(copied) != lines:
        return [f"{screen}: the browser's text of its page is not its -u page"]
    return []


def check_browser(pages, chromium, folder):
    failures = []
    for name in PAGES:
        columns, rows, cells = read_cells(os.path.join(folder, name + ".cells"))
        page = os.path.join(folder, name + ".htm")
        shot = os.path.join(folder, name + ".png")
        width, height = columns * CELL_WIDTH, rows * CELL_HEIGHT
        copied, animations = render(chromium, page, shot, width, height, folder)
        if animations != 0:
            failures.append(f"{name}: {animations} animations run for a reader who asks for less motion")
        with open(shot, "rb") as f:
            got_width, got_height, pixels = decode_png(f.read())
        if (got_width, got_height) != (width, height):
            failures.append(f"{name}: screenshot {got_width}x{got_height}, not {width}x{height}")
            continue
        for (row, column), (glyph, fg, bg, _) in sorted(cells.items()):
            x, y = (column - 1) * CELL_WIDTH, (row - 1) * CELL_HEIGHT + CELL_HEIGHT // 2
            seen_bg = pixels[y][x + 6]
            if glyph != 2 and seen_bg != rgb(bg):
                failures.append(f"{name} {row},{column}: background {seen_bg}, page says {rgb(bg)}")
            if glyph == 1 and pixels[y][x + 1] != rgb(fg):
                failures.append(f"{name} {row},{column}: foreground {pixels[y][x + 1]}, page says {rgb(fg)}")
        with open(page, encoding="utf-8") as f:
            html = f.read()
        if re.search(r"https?:|//|url\(|@import|src=", html):
            failures.append(f"{name}: the document names something outside itself")
        # The text a reader copies is the page's text, up to trailing blanks.
        with open(os.path.join(folder, name + ".txt"), encoding="utf-8") as f:
            plain = re.sub("\x1b\\[[0-9;]*m", "", f.read())
        if trimmed_lines(copied) != trimmed_lines(plain):
            failures.append(f"{name}: the browser's text of the page is not the plain page")
    # Blinking text blinks for everyone else.
    _, animations = render(chromium, os.path.join(folder, "blink.htm"), os.path.join(folder, "moving.png"),
                           80 * CELL_WIDTH, 4 * CELL_HEIGHT, folder, reduced_motion=False)
    if animations <= 0:
        failures.append("blink: no blinking text")
    title = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--dump-dom",
                            "file://" + os.path.join(folder, "title.htm")],
                           capture_output=True, text=True, timeout=60).stdout
    if "<title>&lt;&amp;&gt;.ANS</title>" not in title:
        failures.append("title: the browser does not read '<&>.ANS' as the title")
    return failures


# --- tmux ---

VGA_ANSI = [0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
            0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF]


def xterm_colour(index):
    if index < 16:
        return VGA_ANSI[index]
    if index < 232:
        levels = [0, 95, 135, 175, 215, 255]
        cube = index - 16
        return levels[cube // 36] << 16 | levels[cube // 6 % 6] << 8 | levels[cube % 6]
    grey = 8 + 10 * (index - 232)
    return grey << 16 | grey << 8 | grey


def terminal_cells(captured):
    """(row, column) -> (fg, bg, blink) of every character of a capture-pane -e."""
    cells = {}
    fg, bg, blink = None, None, False
    for row, line in enumerate(captured.split("\n"), start=1):
        column = 1
        for sgr, char in re.findall(r"\x1b\[([0-9;:]*)m|(.)", line):
            if char:
                cells[(row, column)] = (fg, bg, blink)
                column += 1
                continue
            numbers = [int(n) if n else 0 for n in re.split("[;:]", sgr)]
            i = 0
            while i < len(numbers):
                n = numbers[i]
                if n == 0:
                    fg, bg, blink = None, None, False
                elif n == 5:
                    blink = True
                elif n == 25:
                    blink = False
                elif 30 <= n <= 37 or 90 <= n <= 97:
                    fg = VGA_ANSI[n - 30 if n < 90 else n - 82]
                elif 40 <= n <= 47 or 100 <= n <= 107:
                    bg = VGA_ANSI[n - 40 if n < 100 else n - 92]
                elif n == 39:
                    fg = None
                elif n == 49:
                    bg = None
                elif n in (38, 48):
                    if numbers[i + 1] == 5:
                        value, i = xterm_colour(numbers[i + 2]), i + 2
                    else:
                        value, i = numbers[i + 2] << 16 | numbers[i + 3] << 8 | numbers[i + 4], i + 4
                    if n == 38:
                        fg = value
                    else:
                        bg = value
                i += 1
    return cells


def check_tmux(pages, tmux, folder):
    failures = []
    for name in PAGES:
        socket = os.path.join(folder, name + ".socket")  # a server of its own for each page
        columns, rows, cells = read_cells(os.path.join(folder, name + ".cells"))
        text = os.path.join(folder, name + ".txt")
        with open(text, encoding="utf-8") as f:
            lengths = [len(line) for line in re.sub("\x1b\\[[0-9;]*m", "", f.read()).split("\n")]
        base = [tmux, "-S", socket, "-f", "/dev/null"]
        subprocess.run(base + ["new-session", "-d", "-x", str(columns), "-y", str(rows + 1),
                               f"cat '{text}'; sleep 60"], check=True,
                       env=dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8"))
        try:
            captured = ""
            for _ in range(50):
                time.sleep(0.1)
                captured = subprocess.run(base + ["capture-pane", "-p", "-e", "-N"], capture_output=True,
                                          text=True, check=True).stdout
                if len(captured.split("\n")) >= rows and captured.strip():
                    break
        finally:
            subprocess.run(base + ["kill-server"], stderr=subprocess.DEVNULL)
        seen = terminal_cells(captured)
        for (row, column), (glyph, fg, bg, blink) in sorted(cells.items()):
            if row > len(lengths) or column > lengths[row - 1]:
                continue  # past the row's text: the terminal's own
            got = seen.get((row, column))
            # A blank shows no foreground: only its background counts.
            want = (fg if glyph else got and got[0], bg, blink)
            if got != want:
                failures.append(f"{name} {row},{column}: terminal {got}, page says {want}")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=["browser", "tmux"])
    parser.add_argument("colour_pages")
    parser.add_argument("--chromium", default=shutil.which("chromium") or shutil.which("chromium-browser"))
    parser.add_argument("--tmux", default=shutil.which("tmux"))
    parser.add_argument("--ansipage")
    parser.add_argument("--screen")
    parser.add_argument("--keep")
    args = parser.parse_args()
    if args.check == "browser":
        if not args.chromium:
            print("skipped: no chromium (Debian: apt-get install chromium fonts-pc)")
            return SKIP
        fonts = subprocess.run(["fc-list", ":family=Px IBM VGA8"], capture_output=True, text=True).stdout \
            if shutil.which("fc-list") else ""
        if not fonts.strip():
            print("skipped: no font 'Px IBM VGA8' (Debian: apt-get install fonts-pc)")
            return SKIP
    elif not args.tmux:
        print("skipped: no tmux")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="ansipage-colours-") as folder:
        subprocess.run([args.colour_pages, folder], check=True)
        if args.check == "browser":
            failures = check_browser(args.colour_pages, args.chromium, folder)
            if args.screen and os.path.exists(args.screen):
                failures += check_screen(args.chromium, args.ansipage, args.screen, args.keep, folder)
        else:
            failures = check_tmux(args.colour_pages, args.tmux, folder)
    for failure in failures[:50]:
        print(failure)
    if failures:
        print(f"{len(failures)} differences")
        return 1
    print("every cell as the page says")
    return 0


if __name__ == "__main__":
    sys.exit(main())
