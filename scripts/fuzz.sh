#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds each, as many at once as there
# are cores (FUZZ_JOBS sets another number; INTERPRETER_MAX_LEN the longest
# input of the interpreter's, 16384 unless set, more than 262144 to cross the
# interpreter's input blocks), and fails if any of them finds a
# crash, a leak, undefined behaviour, a wrong result or a timeout.
#
#   scripts/fuzz.sh SECONDS
#
# Builds build-fuzz (clang++, libFuzzer, AddressSanitizer and UBSan) if
# needed, six jobs at a time unless JOBS says otherwise. Seeds: the *.ANS
# files of examples/ and, when present, of the collection the build names (the
# cache variable ANSIPAGE_SCREEN_COLLECTION, ../shared/corpus/files unless
# set), plus a few hand-made inputs per target (small files of each format of
# a pack for their decoders' targets). What the fuzzers learn is kept in
# build-fuzz/corpus/ for the next run; a crashing input is saved in
# build-fuzz/artifacts/.
set -euo pipefail

seconds=${1:?usage: scripts/fuzz.sh SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
cd "$root"

if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DANSIPAGE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$build" -j "${JOBS:-6}" >/dev/null
collection=$(sed -n 's/^ANSIPAGE_SCREEN_COLLECTION:[A-Z]*=//p' "$build/CMakeCache.txt")

# --- Seeds, made fresh each run ---
seeds=$build/seeds
rm -rf "$seeds"
for target in "$build"/fuzz/*_fuzz; do mkdir -p "$seeds/$(basename "$target")"; done

seed() {  # seed TARGET NAME BYTES (printf format)
  [[ -d $seeds/$1 ]] && printf -- "$3" >"$seeds/$1/$2"
  return 0
}

screens=()
while IFS= read -r -d '' file; do screens+=("$file"); done < <(
  find examples -maxdepth 1 -type f -iname '*.ans' -print0 2>/dev/null
  [[ -d $collection ]] && find "$collection" -type f -print0)
for i in "${!screens[@]}"; do
  cp "${screens[$i]}" "$seeds/interpreter_fuzz/screen-$i"
done
# Runs of several files, so that saved positions and the flag carry over.
file_break='\001\377FILE\377\001'
seed interpreter_fuzz run-saved "\033[5;10H\033[s${file_break}ab\033[uX"
seed interpreter_fuzz run-flag "x\033[2J${file_break}hi\r\n${file_break}\f"
# Sized for the modern reading (see interpreter_fuzz.cc): clears inside and
# after strings, ESC 7 before them, a SUB.
seed interpreter_fuzz modern-strings "\033[5;10H\0337\033]0;\033[2J\007a\033P\033[3J\033\\\\c\033[2J\0338"
seed interpreter_fuzz modern-sub "\033[2;2H\033[sab\032\033[2Jcd\033[u\033]x\033[2Jyyyyy"
seed interpreter_fuzz run-scroll "$(for i in $(seq 70); do printf 'line %d\\r\\n' "$i"; done)${file_break}\033[61;80HZY"

# The formats of a pack: small valid files of each, one per kind of code.
repeat() { for ((k = 0; k < $2; k++)); do printf '%s' "$1"; done; }  # repeat TEXT COUNT
seed pack_bin_fuzz pairs 'A\007B\037C\116D\234'
seed pack_xbin_fuzz raw-palette "XBIN\032\002\000\002\000\020\001$(repeat '\010\020\030' 16)a\020b\041c\007d\236"
seed pack_xbin_fuzz runs 'XBIN\032\004\000\002\000\020\014\302x\037\101y\001\002\202\116abc\001a\007b\007'
seed pack_xbin_fuzz font-512 "XBIN\032\002\000\001\000\001\022$(repeat '\030' 512)a\014b\004"
seed pack_artworx_fuzz cells "\001$(repeat '\001\002\003' 64)$(repeat '\177' 4096)$(repeat 'a\006b\236' 41)"
seed pack_icedraw_fuzz runs "\0041.4\000\000\000\000\003\000\000\000a\007\001\000\005\000r\037z\236$(repeat '\125' 4096)$(repeat '\001\002\003' 16)"
seed pack_tundra_fuzz codes '\030TUNDRA24a\006b\000\377\000\000\000\000\000\377c\001\000\000\000\002\000\000\000\003d\002e\000\001\002\003\004f\000\011\011\011'
seed pack_pcboard_fuzz codes '@X1Fab@X4Ec@POS:10@x\r\n@CLS@top@X9A\033[31mz@X1'
seed pack_avatar_fuzz codes '\026\001\037ab\031z\005\026\010\003\005Q\026\002\026\003\026\004\026\005\026\006\026\007\014new\033[1;33mk'

counts=('12' ' 7' '+5' ' -5' '- 5' '5;10' '?' '65537' '-0' '007')
for i in "${!counts[@]}"; do seed parse_count_fuzz "count-$i" "${counts[$i]}"; done
seed pattern_fuzz star-dot-star '*.*\000README'
seed pattern_fuzz ans '*.ANS\000one.ans'
seed pattern_fuzz question 'F??.A?S\000f01.ans'
seed pattern_fuzz runs '*a*b*c\000xxaxxbxxcxxc'
seed path_parts_fuzz dos 'ART\\ONE.ANS'
seed path_parts_fuzz unix 'art/sub.dir/one'
seed path_parts_fuzz dots '..\\a.b.c.'
seed options_fuzz mixed 'a.ans\000-us\000--rows=200\000--\000-x.ans'
seed options_fuzz values '-o\000out\000--rows\00012\000--output-dir=d\000-c\000-'
seed options_fuzz errors '--st\000--utf8=1\000-uq\000--rows'
seed line_editor_fuzz typing '\050hello\r'
seed line_editor_fuzz moves '\012abc\000K\000G\000S\000R\010xyz\000=\033'
# Answers among keys: numbers and places, then the read sizes and the keys.
seed position_answer_fuzz typed-r '\000\030\120\002\005abRc'
seed position_answer_fuzz sequences '\001\377\001\004\011\033[D\033[1;5R\033\033[12;R'
seed style_answer_fuzz block '\000\002\001\002\003\004xyR\033[D'
seed style_answer_fuzz unknown '\002\004\000\001\001\001\033P$q\033[?1c'
seed plain_keys_fuzz lines 'art/*.ans\nrest\000K\r'
seed console_writer_fuzz narrow '\074\000\005\000\000\020ab\r\n\b\007cd\001\010xyz\004\000'
seed console_writer_fuzz wide '\350\003\350\003\001\077aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\002\007\003\011'
seed line_editor_fuzz words '\024one two  three\000s\000s\000t\000w\000u\r'
# Pictures: a page in colours, glyphs of the input's bits, each setting.
seed picture_fuzz colours '\001\004\120\007\017\002xx\033[1;33;44mAB\033[5;7mC\033[38;2;1;2;3mD\r\nE'
seed picture_fuzz thumbnail '\014\010\010\010\020\060xx\033[31m\333\334\033[0;42m  \033[2J\033[44mz'

# --- Runs: as many targets at once as there are cores (or FUZZ_JOBS) ---
at_once=${FUZZ_JOBS:-$(nproc)}
logs=$build/fuzz-logs
rm -rf "$logs"
mkdir -p "$logs" "$build/artifacts"
names=()
for target in "$build"/fuzz/*_fuzz; do
  name=$(basename "$target")
  names+=("$name")
  mkdir -p "$build/corpus/$name"
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$build/artifacts/$name-")
  [[ $name == interpreter_fuzz ]] && options+=(-max_len="${INTERPRETER_MAX_LEN:-16384}")
  [[ -f fuzz/${name%_fuzz}.dict ]] && options+=(-dict="fuzz/${name%_fuzz}.dict")
  while (($(jobs -rp | wc -l) >= at_once)); do wait -n || true; done
  (
    status=0
    "$target" "${options[@]}" "$build/corpus/$name" "$seeds/$name" >"$logs/$name.log" 2>&1 || status=$?
    echo "$status" >"$logs/$name.status"
  ) &
done
wait

failed=0
for name in "${names[@]}"; do
  if [[ $(cat "$logs/$name.status" 2>/dev/null) == 0 ]]; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$name.log" | grep -o '[0-9]*$' || echo '?')
    cov=$(grep -o 'cov: [0-9]*' "$logs/$name.log" | tail -1 || true)
    echo "$name: clean for ${seconds}s, $runs runs, $cov"
  else
    failed=1
    echo "$name: FAILED (log $logs/$name.log)"
    grep -E 'ERROR|SUMMARY|Test unit written|artifact' "$logs/$name.log" | head -20 || true
  fi
done
exit "$failed"
