#!/bin/sh
# The SIMD builds of the fast core are compiled for instruction sets that not
# every processor has. If one of their objects defined an inline function
# shared with the rest of the program (a weak symbol: a library template, an
# inline helper), the linker could keep that copy for every caller, and the
# program would die on a processor without the instruction set. Each must
# define its entries (the core and the pair search) and no other code the
# linker can see (data such as the type records a sanitizer adds is
# harmless), and none of them may run
# anything at start-up (a static initializer runs on every processor).
#
#   simd_objects.sh "OBJECT;OBJECT;..." [sanitized]
#       the engine library's objects; "sanitized" for a build whose
#       sanitizer adds a start-up registration to every object
set -eu
found=0
failed=0
old_ifs=$IFS
IFS=';'
for object in $1; do
  IFS=$old_ifs
  case $object in
    *fast_core_avx*) ;;
    *) continue ;;
  esac
  found=1
  extra=$(nm --defined-only --extern-only "$object" | awk '$2 ~ /^[TWi]$/ && $3 !~ /^_Z[0-9]+(PlayCore|FindPair)Avx/')
  if [ -n "$extra" ]; then
    echo "$object defines code besides its entry:"
    echo "$extra"
    failed=1
  fi
  if [ "${2:-}" != sanitized ] && readelf -S -W "$object" | grep -q -E '\.(init_array|ctors)'; then
    echo "$object runs code at start-up"
    failed=1
  fi
done
[ "$found" = 1 ] || { echo "no SIMD objects of the fast core found"; exit 1; }
exit "$failed"
