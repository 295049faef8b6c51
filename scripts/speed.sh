#!/usr/bin/env bash
# How fast ansipage is, against tools that only read or copy the same bytes,
# on real screens when the collection the build names exists (the cache
# variable ANSIPAGE_SCREEN_COLLECTION, ../shared/corpus/files beside the
# checkout unless set; ANSIPAGE_COLLECTION=DIR sets it), and on made-up ones:
#   - the collection concatenated to 64 MiB, as it is and with every full
#     clear (ESC ... J, form feed) taken out, against `wc -l` on it;
#   - the collection's files converted into a fresh directory and again over
#     their own outputs, against `cp -r` of them (fresh, and over the copy);
#   - 20,000 small made-up screens, fresh, against `cp -r`;
#   - the largest file of the collection against libcaca's ANSI importer (a
#     small C program built here; libcaca-dev is installed with apt-get when
#     missing and the script runs as root);
#   - a 64 MiB made-up art stream and 64 MiB of plain text against `wc -l`;
#   - the modern reading (-m) on the 64 MiB collection, as it is and without
#     clears, against the default reading of the same file (both without
#     their SUB bytes, since under -m a SUB ends the file), and 20,000
#     ESC[2J from standard input under -m (a page of 10,000 rows) against
#     the same at --rows 61;
#   - peak memory for 1 KiB, 64 MiB and a batch;
#   - pages in colour (--html, --colour) beside the plain page on the 64 MiB
#     collection, as it is and without clears, with their peak memory; and the
#     largest file to HTML against ansilove's PNG and ansifilter's HTML in cpu
#     time (both Debian packages, installed with apt-get when missing and the
#     script runs as root);
#   - the plain page of the collection without clears against the build
#     before the one set of rules (engine/rules.h), built here from its
#     commit in a temporary worktree, the yardstick the rules must not fall
#     behind;
#   - the system calls a file costs, counted with strace on a fresh batch of
#     the collection's files;
#   - pictures (--png -S) of the collection's files in one run against
#     ansilove -S once per file, and of the largest file against ansilove on
#     it, in cpu time; where the picture run's time goes (perf record:
#     playing, drawing, deflate); the PNG libraries on the same pictures
#     (bench/png_libraries, when libspng and libdeflate are installed).
# Each figure is a ratio of two commands timed in pairs, one right after the
# other, on a warm page cache; the median of RUNS pairs counts. The rows
# that compare ansipage with itself (the yardstick, -m, the colour pages)
# count the cpu time of the processes (perf stat) where perf can, so that
# other jobs on the machine move them less; the others count wall time.
# Prints figures only; nothing passes or fails.
#
#   scripts/speed.sh [RUNS]      (default 9 pairs per figure)
#
# YARDSTICK=COMMIT builds another commit as the yardstick.
set -euo pipefail

runs=${1:-9}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
cd "$root"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DANSIPAGE_BENCH=ON -DANSIPAGE_TESTS=OFF \
  ${ANSIPAGE_COLLECTION:+"-DANSIPAGE_SCREEN_COLLECTION=$ANSIPAGE_COLLECTION"} >/dev/null
cmake --build "$build" >/dev/null
collection=$(sed -n 's/^ANSIPAGE_SCREEN_COLLECTION:[A-Z]*=//p' "$build/CMakeCache.txt")
ansipage=$build/ansipage
make_screens=$build/bench/make_screens

work=$(mktemp -d "${TMPDIR:-/tmp}/ansipage-speed-XXXXXX")
yardstick_tree=
cleanup() {
  if [[ -n $yardstick_tree ]]; then git -C "$root" worktree remove --force "$yardstick_tree" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- The yardstick: the build before the one set of rules ---
# The last commit whose players each carried their own rules (the parent of
# "Engine: one set of rules (engine/rules.h) for every player"), built in a
# temporary worktree of its own.
yardstick_commit=${YARDSTICK:-3aca664}
yardstick=
yardstick_tree=$work/yardstick
if git -C "$root" worktree add --detach "$yardstick_tree" "$yardstick_commit" >/dev/null 2>&1 &&
  cmake -S "$yardstick_tree" -B "$work/yardstick-build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DANSIPAGE_TESTS=OFF >/dev/null &&
  cmake --build "$work/yardstick-build" --target ansipage >/dev/null; then
  yardstick=$work/yardstick-build/ansipage
fi
size=$((64 << 20))
# Each batch is converted in a folder of its own and copied from a folder
# that holds only its inputs.
mkdir "$work/art" "$work/text" "$work/small" "$work/many" "$work/many-inputs"
for ((i = 0; i < 20000; i++)); do printf '\033[2J'; done >"$work/clears.ans"
printf '\033[2J' >"$work/one-clear.ans"
"$make_screens" art "$size" >"$work/art/art.ans"
"$make_screens" plain "$size" >"$work/text/text.ans"
"$make_screens" art 1024 >"$work/small/small.ans"
"$make_screens" batch "$work/many-inputs" 20000 4096
cp "$work/many-inputs"/* "$work/many/"
have_collection=0
if [[ -d $collection ]] && "$make_screens" collection "$collection" "$size" >"$work/real.ans" 2>/dev/null; then
  have_collection=1
  mkdir "$work/real" "$work/noclear" "$work/files" "$work/files-inputs" "$work/largest"
  mv "$work/real.ans" "$work/real/real.ans"
  "$make_screens" collection "$collection" "$size" without-clears >"$work/noclear/noclear.ans"
  # Under -m a SUB ends the file: the modern rows play these, without them.
  mkdir "$work/real-m" "$work/noclear-m"
  tr -d '\032' <"$work/real/real.ans" >"$work/real-m/real.ans"
  tr -d '\032' <"$work/noclear/noclear.ans" >"$work/noclear-m/noclear.ans"
  cp "$collection"/* "$work/files-inputs/"
  chmod u+w "$work/files-inputs"/*
  cp "$work/files-inputs"/* "$work/files/"
  largest=$(ls -S "$work/files" | sed -n 1p)
  cp "$work/files/$largest" "$work/largest/largest.ans"
fi

# --- libcaca's importer: the file read as ANSI, written out as plain text ---
caca_import=
if ((have_collection)); then
  if [[ ! -f /usr/include/caca.h ]] && [[ $(id -u) == 0 ]]; then
    apt-get install -y -qq libcaca-dev >/dev/null 2>&1 || true
  fi
  cat >"$work/caca_import.c" <<'EOF'
/* Imports an ANSI file with libcaca and writes its canvas as text: each row's
   characters in UTF-8, trailing blanks removed. */
#include <caca.h>
#include <stdio.h>
int main(int argc, char **argv) {
  caca_canvas_t *canvas = caca_create_canvas(0, 0);
  if (argc != 3 || caca_import_canvas_from_file(canvas, argv[1], "ansi") < 0) return 1;
  FILE *out = fopen(argv[2], "wb");
  if (out == NULL) return 1;
  int width = caca_get_canvas_width(canvas), height = caca_get_canvas_height(canvas);
  for (int y = 0; y < height; y++) {
    int end = width;
    while (end > 0 && caca_get_char(canvas, end - 1, y) == ' ') end--;
    for (int x = 0; x < end; x++) {
      char bytes[8];
      size_t length = caca_utf32_to_utf8(bytes, caca_get_char(canvas, x, y));
      fwrite(bytes, 1, length, out);
    }
    fputs("\r\n", out);
  }
  caca_free_canvas(canvas);
  return fclose(out) == 0 ? 0 : 1;
}
EOF
  if cc -O2 -o "$work/caca_import" "$work/caca_import.c" -lcaca 2>/dev/null; then caca_import=$work/caca_import; fi
fi

# --- Timing ---
# seconds_of COMMAND...: runs it once, prints its wall time in seconds.
seconds_of() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 </dev/null
  local end=$EPOCHREALTIME
  awk -v start="$start" -v end="$end" 'BEGIN { printf "%.6f\n", end - start }'
}

# cpu_seconds_of COMMAND...: runs it once, prints the cpu time (user and
# system) of its process in seconds, counted by perf stat; a command run
# with in_dir is run in that folder, with nothing started around it.
cpu_seconds_of() {
  local folder=.
  if [[ $1 == in_dir ]]; then
    folder=$2
    shift 2
  fi
  (cd "$folder" && perf stat -x, -o "$work/task-clock" -e task-clock -- "$@" >/dev/null 2>&1 </dev/null) || true
  awk -F, '$3 ~ /^task-clock/ { printf "%.6f\n", $1 / 1000 }' "$work/task-clock"
}
# How the rows that compare ansipage with itself are timed: cpu time where
# perf can count it, else wall time.
if perf stat -x, -e task-clock true >/dev/null 2>&1; then
  cpu_timer=cpu_seconds_of
  cpu_clock="cpu time"
else
  cpu_timer=seconds_of
  cpu_clock="wall time (perf stat cannot count here)"
fi

# paired PREPARE_A 'COMMAND A' PREPARE_B 'COMMAND B': $runs pairs, each
# PREPARE (untimed) then its command (timed, by $timer: seconds_of unless
# set); prints the median time of A and of B in milliseconds and the median
# of the ratios A/B.
paired() {
  local prepare_a=$1 command_a=$2 prepare_b=$3 command_b=$4 a b rows=() timer=${timer:-seconds_of}
  for ((i = 0; i < runs; i++)); do
    eval "$prepare_a"
    a=$(eval "$timer $command_a")
    eval "$prepare_b"
    b=$(eval "$timer $command_b")
    rows+=("$a $b")
  done
  printf '%s\n' "${rows[@]}" | awk '
    { a[NR] = $1 * 1000; b[NR] = $2 * 1000; r[NR] = $1 / $2 }
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END { printf "%.1f %.1f %.2f\n", median(a, NR), median(b, NR), median(r, NR) }'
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

find "$work" -type f -exec cat {} + >/dev/null  # warm the page cache

# row LABEL GOAL 'A B RATIO' A-NAME B-NAME: one line of the table; the goal is
# a ratio A/B that must not be passed.
row() {
  local label=$1 goal=$2 a b ratio
  read -r a b ratio <<<"$3"
  local verdict
  verdict=$(awk -v r="$ratio" -v g="$goal" 'BEGIN { print (g == "" ? "" : (r <= g ? "goal " g "x met" : "goal " g "x MISSED")) }')
  printf '%-58s ansipage %9.1f ms   %-9s %9.1f ms   ratio %6.2fx  %s\n' "$label" "$a" "$4" "$b" "$ratio" "$verdict"
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "median of $runs paired runs, warm page cache"
# Runs a command in a folder: the subshell becomes the command, so that it
# costs one start, like the commands it is compared with.
in_dir() { (cd "$1" && shift && exec "$@"); }
# Runs a command with standard input from a file, costing one start too.
from_file() { (file=$1 && shift && exec "$@" <"$file"); }
if ((have_collection)); then
  row "64 MiB of the real collection" 2 \
    "$(paired : "in_dir '$work/real' '$ansipage' real.ans" : "wc -l '$work/real/real.ans'")" "wc -l"
  row "the same without full clears" 5 \
    "$(paired : "in_dir '$work/noclear' '$ansipage' noclear.ans" : "wc -l '$work/noclear/noclear.ans'")" "wc -l"
  if [[ -n $yardstick ]]; then
    row "the same against the build before the rules, $cpu_clock" 1 \
      "$(timer=$cpu_timer paired : "in_dir '$work/noclear' '$ansipage' noclear.ans" \
        : "in_dir '$work/noclear' '$yardstick' noclear.ans")" "earlier"
  else
    echo "the build before the rules ($yardstick_commit): not built"
  fi
  files=$(ls "$work/files" | wc -l)
  row "the $files real files, fresh directory" 1.5 \
    "$(paired "rm -f '$work/files'/*.ASC" "in_dir '$work/files' '$ansipage' '*.ans'" \
      "rm -rf '$work/copy'" "cp -r '$work/files-inputs' '$work/copy'")" "cp -r"
  converted=$(ls "$work/files"/*.ASC | wc -l)
  row "the same again over their own outputs" 1.5 \
    "$(paired : "in_dir '$work/files' '$ansipage' '*.ans'" : "cp -rT '$work/files-inputs' '$work/copy'")" "cp -r"
  echo "  (converted $converted of $files; cp -r again copies over its own earlier copy)"
  # System calls a file costs: the whole run's (its start included), counted
  # by strace on a fresh batch, divided by the files converted.
  if command -v strace >/dev/null; then
    rm -f "$work/files"/*.ASC
    (cd "$work/files" && strace -f -c -o "$work/strace.txt" "$ansipage" '*.ans' >/dev/null 2>&1 </dev/null) || true
    awk -v files="$files" '$NF == "total" { calls = $4 } END {
      printf "%-58s %9.1f calls a file (%d in all)   goal 11: %s\n", "system calls, the " files " files, fresh batch", calls / files,
        calls, (calls / files <= 11 ? "met" : "MISSED") }' "$work/strace.txt"
    grep -E '^ +[0-9.]+ ' "$work/strace.txt" | sort -k4 -n -r | awk '{ printf "  %s %s", $NF, $4 } END { print "" }'
  else
    echo "system calls a file: not counted (strace missing)"
  fi
fi
row "20,000 small screens (1 to 4 KiB), fresh" 2 \
  "$(paired "rm -f '$work/many'/*.ASC" "in_dir '$work/many' '$ansipage' '*.ans'" \
    "rm -rf '$work/copy'" "cp -r '$work/many-inputs' '$work/copy'")" "cp -r"
rm -rf "$work/copy"
if [[ -n $caca_import ]]; then
  # Both start the same way (a subshell in the file's folder), so that the
  # figure compares the two programs and not the ways they are started.
  read -r a b ratio <<<"$(paired : "in_dir '$work/largest' '$ansipage' largest.ans" \
    : "in_dir '$work/largest' '$caca_import' largest.ans caca.txt")"
  printf '%-58s ansipage %9.1f ms   %-9s %9.1f ms   %s\n' "largest real file ($largest, $(stat -c %s "$work/largest/largest.ans") bytes)" \
    "$a" "libcaca" "$b" "$(awk -v r="$ratio" 'BEGIN { printf "%.1fx faster (goal 10x: %s)", 1 / r, (1 / r >= 10 ? "met" : "MISSED") }')"
  # The floor under both: a program that does nothing, started the same way.
  read -r a b ratio <<<"$(paired : "in_dir '$work/largest' true" : "in_dir '$work/largest' '$ansipage' largest.ans")"
  printf '%-58s %9.1f ms   (ansipage on the largest file, in the same pairs: %.1f ms)\n' "  start of a program that does nothing (true)" "$a" "$b"
elif ((have_collection)); then
  echo "libcaca importer: not built (libcaca-dev missing)"
fi
if ((have_collection)); then
  row "-m: 64 MiB of the real collection, no SUB, $cpu_clock" 1.5 \
    "$(timer=$cpu_timer paired : "in_dir '$work/real-m' '$ansipage' -m real.ans" \
      : "in_dir '$work/real-m' '$ansipage' real.ans")" "default"
  row "-m: the same without full clears, $cpu_clock" 1.5 \
    "$(timer=$cpu_timer paired : "in_dir '$work/noclear-m' '$ansipage' -m noclear.ans" \
      : "in_dir '$work/noclear-m' '$ansipage' noclear.ans")" "default"
fi
row "-m: 20,000 ESC[2J from standard input, 10,000 rows" 1.5 \
  "$(paired : "from_file '$work/clears.ans' '$ansipage' -m -" : "from_file '$work/clears.ans' '$ansipage' -m --rows 61 -")" "--rows 61"
read -r a b ratio <<<"$(paired : "from_file '$work/one-clear.ans' '$ansipage' -m -" \
  : "from_file '$work/one-clear.ans' '$ansipage' -m --rows 61 -")"
printf '%-58s %9.1f ms   (--rows 61: %.1f ms)\n' "  one ESC[2J the same way" "$a" "$b"
row "64 MiB made-up art stream" "" "$(paired : "in_dir '$work/art' '$ansipage' art.ans" : "wc -l '$work/art/art.ans'")" "wc -l"
row "64 MiB plain text" "" "$(paired : "in_dir '$work/text' '$ansipage' text.ans" : "wc -l '$work/text/text.ans'")" "wc -l"

small_kib=$(cd "$work/small" && peak_kib "$ansipage" small.ans)
big_kib=$(cd "$work/art" && peak_kib "$ansipage" art.ans)
rm -f "$work/many"/*.ASC
batch_kib=$(cd "$work/many" && peak_kib "$ansipage" '*.ans')
memory_gap=$((big_kib > small_kib ? big_kib - small_kib : small_kib - big_kib))
printf 'peak memory: 1 KiB %s KiB, 64 MiB %s KiB, 20,000 files %s KiB (goal constant: %s)\n' \
  "$small_kib" "$big_kib" "$batch_kib" "$( ((memory_gap <= 1024)) && echo met || echo MISSED)"

# --- Pages in colour ---
# cpu_ms RUNS COMMAND...: the command's mean cpu time (user and system) in
# milliseconds over RUNS runs: from perf stat where it can count, since a
# child of Python is charged some milliseconds of its parent's fork (`true`
# costs 5 ms that way), else from Python.
cpu_ms() {
  if perf stat -x, -e task-clock true >/dev/null 2>&1; then
    local runs=$1
    shift
    perf stat -x, -r "$runs" -e task-clock "$@" 2>&1 >/dev/null </dev/null |
      awk -F, '$3 ~ /^task-clock/ { printf "%.1f\n", $1 }'
    return
  fi
  python3 -c 'import resource, subprocess, sys
runs = int(sys.argv[1])
for _ in range(runs):
    subprocess.run(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.1f" % ((usage.ru_utime + usage.ru_stime) * 1000 / runs))' "$@"
}
if ((have_collection)); then
  for option in --html --colour; do
    row "64 MiB of the real collection, $option, $cpu_clock" 2 \
      "$(timer=$cpu_timer paired : "in_dir '$work/real' '$ansipage' $option real.ans" \
        : "in_dir '$work/real' '$ansipage' real.ans")" "plain"
    row "the same without full clears, $option, $cpu_clock" 2 \
      "$(timer=$cpu_timer paired : "in_dir '$work/noclear' '$ansipage' $option noclear.ans" \
        : "in_dir '$work/noclear' '$ansipage' noclear.ans")" "plain"
  done
  html_small_kib=$(cd "$work/small" && peak_kib "$ansipage" --html small.ans)
  html_big_kib=$(cd "$work/real" && peak_kib "$ansipage" --html real.ans)
  printf 'peak memory with --html: 1 KiB %s KiB, 64 MiB %s KiB\n' "$html_small_kib" "$html_big_kib"
  if [[ $(id -u) == 0 ]] && ! { command -v ansilove && command -v ansifilter; } >/dev/null; then
    apt-get install -y -qq ansilove ansifilter >/dev/null 2>&1 || true
  fi
  if command -v ansilove >/dev/null && command -v ansifilter >/dev/null; then
    (
      cd "$work/largest"
      mine=$(cpu_ms 20 "$ansipage" --html largest.ans)
      png=$(cpu_ms 20 ansilove -o largest.png largest.ans)
      html=$(cpu_ms 20 ansifilter -H -i largest.ans -o largest.html)
      floor=$(cpu_ms 20 true)
      awk -v m="$mine" -v p="$png" -v h="$html" -v t="$floor" 'BEGIN {
        printf "largest real file to HTML, cpu: ansipage %.1f ms, ansilove PNG %.1f ms (%.1fx), ansifilter HTML %.1f ms (%.1fx) (goal 10x: %s)\n",
          m, p, p / m, h, h / m, (p / m >= 10 && h / m >= 10 ? "met" : "MISSED")
        printf "  the same way, a program that does nothing (true): %.1f ms\n", t }'
    )
  else
    echo "ansilove and ansifilter: not installed"
  fi
fi

# --- Pictures: one run against a loop of ansilove, and where the time goes ---
if ((have_collection)) && command -v ansilove >/dev/null; then
  (
    cd "$work"
    mkdir -p pictures pictures-ansilove
    mine=$(cpu_ms 3 "$ansipage" -q --png -S -o pictures -- files-inputs/*)
    theirs=$(cpu_ms 3 bash -c 'for f in files-inputs/*; do ansilove -q -S -o "pictures-ansilove/${f##*/}.png" "$f"; done >/dev/null 2>&1')
    largest_mine=$(cpu_ms 20 "$ansipage" -q --png -S -c largest/largest.ans)
    largest_theirs=$(cpu_ms 20 ansilove -q -S -o largest/ansilove.png largest/largest.ans)
    awk -v m="$mine" -v t="$theirs" -v lm="$largest_mine" -v lt="$largest_theirs" 'BEGIN {
      printf "pictures of the collection, cpu: ansipage -q --png -S once %.0f ms, ansilove -S once per file %.0f ms (%.1fx; goal 20x: %s)\n",
        m, t, t / m, (t / m >= 20 ? "met" : "MISSED")
      printf "the largest file as a picture, cpu: ansipage %.1f ms, ansilove %.1f ms (%.1fx; goal 4x: %s)\n",
        lm, lt, lt / lm, (lt / lm >= 4 ? "met" : "MISSED") }'
    if perf record -q -o pictures.perf true >/dev/null 2>&1; then
      rm -rf pictures && mkdir pictures
      perf record -q -o pictures.perf "$ansipage" -q --png -S -o pictures -- files-inputs/* >/dev/null 2>&1
      # The program is static: its zlib and libpng are symbols of its own.
      perf report -i pictures.perf --stdio --sort symbol 2>/dev/null | awk '
        /^ *[0-9.]+%/ {
          share = $1 + 0; name = $0
          sub(/^ *[0-9.]+% +\[[^]]*\] /, "", name); sub(/  .*/, "", name)
          if (name ~ /deflate|fill_window|longest_match|compress_block|adler32|crc32|send_tree|build_tree|pqdownheap|_tr_|slide_hash/) kind = "deflate (zlib)"
          else if (name ~ /^png_/) kind = "PNG rows (libpng)"
          else if (name ~ /Picture|FindCells|SlotOf|DrawNibbles|DrawSlots|PackSlots|CellAt|ShowColours|ColourRgb|ColourPageByte|ColourPageRows|ShownCells/) kind = "drawing (cells, glyphs, colours)"
          else kind = "playing, reading, the rest"
          total[kind] += share }
        END { printf "where the picture run goes:"; for (k in total) printf "  %s %.0f%%", k, total[k]; printf "\n" }'
    fi
  )
  if [[ -x $build/bench/png_libraries ]]; then
    "$build/bench/png_libraries" "$work"/pictures/*
  fi
else
  echo "pictures: ansilove or the collection missing"
fi
