#!/usr/bin/env bash
# Compares the PCM that two builds of the core library decode, bit for bit,
# from the test vectors and from frames of random bits at every frame size.
# Usage: scripts/check_decoder_identical.sh REFERENCE_BUILD_DIR BUILD_DIR
# (each holding libquartet_core.a). QUARTET_CPU_MASK, when set, reaches both.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -eq 2 ] || { echo "usage: $0 REFERENCE_BUILD_DIR BUILD_DIR" >&2; exit 2; }
exec "$here/compare_builds.sh" "$here/decoder_digest.cpp" streams "$@" \
  "$(dirname "$here")/tests/data/vectors"
