#!/usr/bin/env bash
# How fast ansipage is, against tools that only read or copy the same bytes:
#   - one 64 MiB art-like screen, against `wc -l` reading it (and, for the
#     figure, 64 MiB of plain text);
#   - a batch of 400 art-like screens of 1 to 16 KiB, against `cp -r`;
#   - peak memory for a 1 KiB and a 64 MiB screen.
# Every command runs several times on a warm page cache; the median counts.
# Prints figures only; nothing passes or fails.
#
#   scripts/speed.sh [RUNS]      (default 9 runs per command)
set -euo pipefail

runs=${1:-9}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
cd "$root"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DANSIPAGE_BENCH=ON -DANSIPAGE_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
ansipage=$build/ansipage
make_screens=$build/bench/make_screens

work=$(mktemp -d "${TMPDIR:-/tmp}/ansipage-speed-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/big" "$work/small" "$work/batch"
"$make_screens" art $((64 << 20)) >"$work/big/big.ans"
mkdir "$work/text"
"$make_screens" plain $((64 << 20)) >"$work/text/text.ans"
"$make_screens" art 1024 >"$work/small/small.ans"
"$make_screens" batch "$work/batch" 400

# median_ms PREPARE COMMAND...: runs PREPARE (untimed) then COMMAND, $runs
# times; prints the median wall time in milliseconds.
median_ms() {
  local prepare=$1 times=() start end
  shift
  for ((i = 0; i < runs; i++)); do
    eval "$prepare"
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 </dev/null
    end=$EPOCHREALTIME
    times+=("$(awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f", (end - start) * 1000 }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

# peak_kib COMMAND...: the command's peak resident memory in KiB.
if [[ -x /usr/bin/time ]]; then
  peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null </dev/null | tail -1; }
else
  peak_kib() {
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  }
fi

cat "$work/big/big.ans" "$work/text/text.ans" "$work"/batch/* >/dev/null  # warm the page cache

no_outputs="rm -f '$work'/batch/*.ASC"
fresh_copy="rm -rf '$work/copy'"
big_ms=$(cd "$work/big" && median_ms : "$ansipage" big.ans)
wc_ms=$(median_ms : wc -l "$work/big/big.ans")
text_ms=$(cd "$work/text" && median_ms : "$ansipage" text.ans)
wc_text_ms=$(median_ms : wc -l "$work/text/text.ans")
batch_ms=$(cd "$work/batch" && median_ms "$no_outputs" "$ansipage" '*.ans')
cp_ms=$(median_ms "$fresh_copy" cp -r "$work/batch" "$work/copy")
converted=$(ls "$work"/batch/*.ASC | wc -l)

small_kib=$(cd "$work/small" && peak_kib "$ansipage" small.ans)
big_kib=$(cd "$work/big" && peak_kib "$ansipage" big.ans)
batch_kib=$(cd "$work/batch" && peak_kib "$ansipage" '*.ans')
wc_kib=$(peak_kib wc -l "$work/big/big.ans")
rm -rf "$work/copy"
cp_kib=$(peak_kib cp -r "$work/batch" "$work/copy")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v value="$1" -v goal="$2" 'BEGIN { print (value <= goal ? "goal met" : "goal MISSED") }'; }
big_ratio=$(ratio "$big_ms" "$wc_ms")
batch_ratio=$(ratio "$batch_ms" "$cp_ms")
memory_gap=$((big_kib > small_kib ? big_kib - small_kib : small_kib - big_kib))

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "median of $runs runs, warm page cache"
printf '64 MiB art-like screen: ansipage %8.1f ms   wc -l %8.1f ms   ratio %5s (goal 3x: %s)\n' \
  "$big_ms" "$wc_ms" "$big_ratio" "$(verdict "$big_ratio" 3)"
printf '64 MiB plain text:      ansipage %8.1f ms   wc -l %8.1f ms   ratio %5s\n' \
  "$text_ms" "$wc_text_ms" "$(ratio "$text_ms" "$wc_text_ms")"
printf '400 screens (%s KiB):  ansipage %8.1f ms   cp -r %8.1f ms   ratio %5s (goal 2x: %s)\n' \
  "$(du -sk --apparent-size "$work/batch" | cut -f1)" "$batch_ms" "$cp_ms" "$batch_ratio" "$(verdict "$batch_ratio" 2)"
echo "converted in the batch: $converted of 400"
printf 'peak memory: ansipage 1 KiB %s KiB, 64 MiB %s KiB (gap %s KiB, goal 1024: %s), batch %s KiB; wc -l %s KiB, cp -r %s KiB\n' \
  "$small_kib" "$big_kib" "$memory_gap" "$(verdict "$memory_gap" 1024)" "$batch_kib" "$wc_kib" "$cp_kib"
