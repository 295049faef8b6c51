#!/usr/bin/env bash
# Runs every test of a build folder, then names each test that was skipped
# with the reason it gave (ctest itself shows only "Skipped"), so that what
# did not run never passes in silence. The exit status is ctest's.
#
#   scripts/test.sh [BUILD] [CTEST OPTION]...     (BUILD: build unless given)
set -uo pipefail

build=${1:-build}
shift $(($# > 0 ? 1 : 0))
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
ctest --test-dir "$build" -j 4 --output-on-failure "$@" | tee "$summary"
status=${PIPESTATUS[0]}

# ctest lists the skipped tests at the end of its run; each one's output is
# in the log of that run: for a GoogleTest test the lines after its
# "Skipped" mark, for a script everything it printed.
python3 - "$summary" "$build/Testing/Temporary/LastTest.log" <<'PYTHON'
import re
import sys

names = re.findall(r"^\s*\d+ - (.*) \(Skipped\)$", open(sys.argv[1], errors="replace").read(), re.M)
if not names:
    sys.exit(0)
try:
    log = open(sys.argv[2], encoding="utf-8", errors="replace").read()
except OSError:
    log = ""
outputs = {}
for block in re.split(r"\n(?=\d+/\d+ Testing: )", log):
    found = re.match(r"\d+/\d+ Testing: ([^\n]*)\n.*?\nOutput:\n-+\n(.*?)<end of output>", block, re.S)
    if found:
        outputs[found.group(1)] = found.group(2)
print("\nSkipped, and why:")
for name in names:
    output = outputs.get(name, "")
    mark = re.search(r": Skipped\n(.*?)\n\[  SKIPPED \]", output, re.S)
    reason = " ".join(line.strip() for line in (mark.group(1) if mark else output).splitlines() if line.strip())
    print("  %s: %s" % (name, reason or "no reason given"))
PYTHON
exit "$status"
