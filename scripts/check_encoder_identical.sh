#!/usr/bin/env bash
# Compares the coded frames of two builds of the core library, byte for byte,
# over a set of signals at every frame size and stereo mode.
# Usage: scripts/check_encoder_identical.sh REFERENCE_BUILD_DIR BUILD_DIR
# (each holding libquartet_core.a, e.g. a build of an earlier commit).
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
  "${CXX:-c++}" -std=c++20 -O2 -I"$root/include" "$here/encoder_digest.cpp" "$lib" -lm \
    -o "$work/digest$side"
  "$work/digest$side" >"$work/out$side"
done
lines=$(wc -l <"$work/out1")
if diff "$work/out1" "$work/out2" >"$work/diff"; then
  echo "identical: $lines signal/size/mode combinations"
else
  echo "DIFFERENT:"
  cat "$work/diff"
  exit 1
fi
