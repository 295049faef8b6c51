#!/bin/sh
# The engine's modules stand in layers, leaves below and wiring on top: no
# module includes, through any other, a header of a module that includes
# its own. A module is a header and its source (page.h and page.cc); the
# SIMD builds of the fast core (fast_core_avx2.cc and the like) are modules
# of their own. Fails naming the modules of each circle found.
#
#   include_graph.sh ENGINE_DIR
set -eu
cd "$1"
# One edge per line, "from to", between modules' names.
edges=$(for file in *.h *.cc; do
  from=${file%.*}
  sed -n 's/^#include "engine\/\([^"]*\)\.[a-z]*".*/\1/p' "$file" | while read -r to; do
    [ "$to" = "$from" ] || echo "$from $to"
  done
done | sort -u)
if [ -z "$edges" ]; then
  echo "no includes found in $1"
  exit 1
fi
# tsort orders a graph without circles and names the modules of each one
# it finds on standard error.
if ! circles=$(printf '%s\n' "$edges" | tsort 2>&1 >/dev/null) || [ -n "$circles" ]; then
  echo "the engine's modules include each other in a circle:"
  echo "$circles"
  exit 1
fi
