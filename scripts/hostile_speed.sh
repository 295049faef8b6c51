#!/usr/bin/env bash
# How fast ansipage reads pages made to be slow: inputs whose counts name
# the far rows of a page of 10,000 rows (-m) and then erase or clear it, and
# pages of many 24-bit colours for --html, each beside the same bytes on a
# page of 61 rows (--rows 61) or as --colour. Every figure is MB/s of input
# (the median of RUNS runs, the page written to /dev/null with -c); nothing
# passes or fails. Give several programs (a build of another version, say)
# to see their figures side by side.
#
#   scripts/hostile_speed.sh [RUNS [MIB [PROGRAM]...]]
#       RUNS: runs per figure (default 5); MIB: size of each input in MiB
#       (default 8); PROGRAM: default the Release build of this checkout
set -euo pipefail

runs=${1:-5}
mib=${2:-8}
root=$(cd "$(dirname "$0")/.." && pwd)
programs=("${@:3}")
if ((${#programs[@]} == 0)); then
  build=$root/build-release
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DANSIPAGE_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${JOBS:-6}" >/dev/null
  programs=("$build/ansipage")
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ansipage-hostile-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work" "$((mib << 20))" <<'PYTHON'
import sys
folder, size = sys.argv[1], int(sys.argv[2])

def repeated(name, *pieces):
    unit = b"".join(pieces)
    open(f"{folder}/{name}.ans", "wb").write(unit * max(1, size // len(unit)))

repeated("erase-above", b"\x1b[9999Hz\x1b[1J")
repeated("erase-above-colours", b"\x1b[44m\x1b[9999Hz\x1b[1J\x1b[45m\x1b[9999Hz\x1b[1J")
repeated("erase-below", b"\x1b[1Hz\x1b[9999Hz\x1b[2H\x1b[0J")
repeated("clear-far", b"\x1b[2Jab\x1b[9999;1Hz")
repeated("scroll-after-clear", b"\x1b[41m\x1b[2J\x1b[10000Hz\n")
# Rows of 255 cells, every cell in a 24-bit colour of its own.
page = bytearray()
n = 0
while len(page) < size:
    page += b"\x1b[38;2;%d;%d;%dm#" % (n >> 16 & 255, n >> 8 & 255, n & 255)
    n += 1
    if n % 255 == 0:
        page += b"\r\n"
open(f"{folder}/distinct-colours.ans", "wb").write(page)
PYTHON

# mbps PROGRAM FILE OPTION...: the median MB/s of $runs runs.
mbps() {
  local program=$1 file=$2 times=()
  shift 2
  for ((i = 0; i < runs; i++)); do
    local start=$EPOCHREALTIME
    "$program" -c "$@" "$file" >/dev/null 2>&1 </dev/null
    local end=$EPOCHREALTIME
    times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk -v bytes="$(stat -c %s "$file")" '
    { t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%9.1f", bytes / m / 1e6 }'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "MB/s of input, median of $runs runs, inputs of $mib MiB"
for program in "${programs[@]}"; do
  echo
  echo "$program"
  printf '%-22s %-28s %9s %9s\n' input options "10k rows" "61 rows"
  for input in erase-above erase-above-colours erase-below clear-far scroll-after-clear; do
    for options in "-m" "-m --colour" "-m --html"; do
      # shellcheck disable=SC2086
      printf '%-22s %-28s %s %s\n' "$input" "$options" "$(mbps "$program" "$work/$input.ans" $options)" \
        "$(mbps "$program" "$work/$input.ans" $options --rows 61)"
    done
  done
  printf '%-22s %-28s %9s %9s\n' input options "10k rows" "--colour"
  printf '%-22s %-28s %s %s\n' distinct-colours "-m --columns 255 --html" \
    "$(mbps "$program" "$work/distinct-colours.ans" -m --columns 255 --html)" \
    "$(mbps "$program" "$work/distinct-colours.ans" -m --columns 255 --colour)"
done
