#!/usr/bin/env bash
# Builds one digest program against the core library of two builds (each
# directory holding libquartet_core.a), runs both with the same arguments and
# compares what they print, line by line.
# Usage: scripts/compare_builds.sh DIGEST_SOURCE WHAT REFERENCE_BUILD_DIR BUILD_DIR [ARG...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
source_file="$1"
what="$2"
shift 2
[ $# -ge 2 ] || { echo "usage: $(basename "$0") REFERENCE_BUILD_DIR BUILD_DIR" >&2; exit 2; }
reference="$1"
build="$2"
shift 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
side=0
for dir in "$reference" "$build"; do
  side=$((side + 1))
  lib="$dir/libquartet_core.a"
  [ -f "$lib" ] || { echo "no $lib" >&2; exit 2; }
  "${CXX:-c++}" -std=c++20 -O2 -I"$root/include" "$source_file" "$lib" -lm -lpthread \
    -o "$work/digest$side"
  "$work/digest$side" "$@" >"$work/out$side"
done
lines=$(wc -l <"$work/out1")
if diff "$work/out1" "$work/out2" >"$work/diff"; then
  echo "identical: $lines $what"
else
  echo "DIFFERENT:"
  cat "$work/diff"
  exit 1
fi
