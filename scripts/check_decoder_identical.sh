#!/usr/bin/env bash
# Compares the PCM that two builds of the core library decode, bit for bit,
# from the test vectors and from frames of random bits at every frame size.
# Usage: scripts/check_decoder_identical.sh REFERENCE_BUILD_DIR BUILD_DIR
# (each holding libquartet_core.a). QUARTET_CPU_MASK, when set, reaches both.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
[ $# -eq 2 ] || { echo "usage: $0 REFERENCE_BUILD_DIR BUILD_DIR" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for side in 1 2; do
  dir="${!side}"
  lib="$dir/libquartet_core.a"
  [ -f "$lib" ] || { echo "no $lib" >&2; exit 2; }
  "${CXX:-c++}" -std=c++20 -O2 -I"$root/include" "$here/decoder_digest.cpp" "$lib" -lm \
    -o "$work/digest$side"
  "$work/digest$side" "$root/tests/data/vectors" >"$work/out$side"
done
lines=$(wc -l <"$work/out1")
if diff "$work/out1" "$work/out2" >"$work/diff"; then
  echo "identical: $lines streams"
else
  echo "DIFFERENT:"
  cat "$work/diff"
  exit 1
fi
