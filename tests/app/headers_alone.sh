#!/bin/sh
# Compiles every header named on the command line on its own, syntax only, with the flags in the
# response file: a header that leans on a precompiled header or on what a unity batch included
# before it fails here. Usage: headers_alone.sh <compiler> <flags file> <jobs> <header>...
set -u
compiler=$1
flags=$2
jobs=$3
shift 3
failed=$(mktemp)
trap 'rm -f "$failed"' EXIT
for header in "$@"; do printf '%s\n' "$header"; done \
  | xargs -P "$jobs" -I{} sh -c '
      if ! printf "#include \"%s\"\n" "$3" | "$1" @"$2" -fsyntax-only -x c++ - 2>"$4.$$"; then
        echo "not self-contained: $3"; cat "$4.$$"; echo "$3" >>"$4"
      fi
      rm -f "$4.$$"' _ "$compiler" "$flags" {} "$failed"
count=$(wc -l <"$failed")
echo "$# headers, $count not self-contained"
[ "$count" -eq 0 ]
