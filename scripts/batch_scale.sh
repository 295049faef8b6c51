#!/usr/bin/env bash
# How a batch scales with the number of files in its directory: the time per
# file for 1,000, 10,000 and 100,000 small screens (fresh outputs, one
# directory each), and for 10,000 while another program creates a file in the
# directory every 100 ms (each change makes the batch read the directory
# again, once). The figure per file should stay flat. Then an archive: the
# same 100,000 screens spread over 1,000 folders, converted with -r, whose
# figure per file should stay close to the flat folder's. Prints figures
# only; nothing passes or fails.
#
#   scripts/batch_scale.sh [RUNS]      (default 5 runs per figure; the median counts)
#
# ANSIPAGE=PROGRAM times another build instead of this checkout's Release one.
set -euo pipefail

runs=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
cd "$root"

ansipage=${ANSIPAGE:-}
if [[ -z $ansipage ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DANSIPAGE_BENCH=ON -DANSIPAGE_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${JOBS:-6}" --target ansipage >/dev/null
  ansipage=$build/ansipage
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ansipage-scale-XXXXXX")
toucher=
cleanup() {
  [[ -n $toucher ]] && kill "$toucher" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# make_screens DIR COUNT: COUNT small art-like screens (200 to 700 bytes).
make_screens() {
  python3 - "$1" "$2" <<'PY'
import os, random, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder, exist_ok=True)
rng = random.Random(count)
for i in range(count):
    rows = []
    for row in range(rng.randint(3, 10)):
        rows.append("\x1b[%d;%dm\x1b[%dC%s\x1b[0m" % (30 + row % 8, 40 + row % 7, row % 9,
                    "".join(rng.choice("\xdb\xb0\xb1\xb2 art") for _ in range(rng.randint(10, 50)))))
    with open(os.path.join(folder, "S%06d.ANS" % i), "wb") as f:
        f.write("\r\n".join(rows).encode("latin-1"))
PY
}

# median_ms DIR [TOUCH]: the batch over DIR, fresh outputs, $runs times; with
# TOUCH, a file is created in DIR every 100 ms while the batch runs. Prints
# the median wall time in milliseconds.
median_ms() {
  local dir=$1 touch=${2:-} times=() start end
  for ((i = 0; i < runs; i++)); do
    find "$dir" -maxdepth 1 \( -name '*.ASC' -o -name 'touched-*' \) -delete
    sync -f "$dir" 2>/dev/null || true
    if [[ -n $touch ]]; then
      (n=0; while :; do : >"$dir/touched-$n"; n=$((n + 1)); sleep 0.1; done) &
      toucher=$!
    fi
    start=$EPOCHREALTIME
    (cd "$dir" && "$ansipage" '*.ans' >/dev/null 2>&1 </dev/null)
    end=$EPOCHREALTIME
    if [[ -n $touch ]]; then
      kill "$toucher"
      wait "$toucher" 2>/dev/null || true
      toucher=
    fi
    times+=("$(awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f", (end - start) * 1000 }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

# median_tree_ms DIR: `ansipage -r DIR`, fresh outputs, $runs times; prints
# the median wall time in milliseconds.
median_tree_ms() {
  local dir=$1 times=() start end
  for ((i = 0; i < runs; i++)); do
    find "$dir" -name '*.ASC' -delete
    sync -f "$dir" 2>/dev/null || true
    start=$EPOCHREALTIME
    (cd "$dir/.." && "$ansipage" -r "$(basename "$dir")" >/dev/null 2>&1 </dev/null)
    end=$EPOCHREALTIME
    times+=("$(awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f", (end - start) * 1000 }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
  "$(df -T "$work" | awk 'NR == 2 { print $2 }') at $work"
echo "median of $runs runs, warm page cache, outputs removed before each run"
for count in 1000 10000 100000; do
  make_screens "$work/$count" "$count"
  find "$work/$count" -type f -exec cat {} + >/dev/null
  ms=$(median_ms "$work/$count")
  printf '%7d files:                              %9.1f ms   %6.1f us a file\n' "$count" "$ms" \
    "$(awk -v ms="$ms" -v n="$count" 'BEGIN { print ms * 1000 / n }')"
done
ms=$(median_ms "$work/10000" touch)
printf '%7d files, a file made every 100 ms:     %9.1f ms   %6.1f us a file\n' 10000 "$ms" \
  "$(awk -v ms="$ms" 'BEGIN { print ms * 1000 / 10000 }')"
# The archive: the flat folder's 100,000 screens, 100 in each of 1,000 folders.
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
for f in range(1000):
    folder = os.path.join(work, "tree", "F%04d" % f)
    os.makedirs(folder)
    for s in range(f * 100, f * 100 + 100):
        os.link(os.path.join(work, "100000", "S%06d.ANS" % s), os.path.join(folder, "S%06d.ANS" % s))
PY
ms=$(median_tree_ms "$work/tree")
printf '%7d files in 1,000 folders, with -r:    %9.1f ms   %6.1f us a file\n' 100000 "$ms" \
  "$(awk -v ms="$ms" 'BEGIN { print ms * 1000 / 100000 }')"
