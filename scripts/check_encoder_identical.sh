#!/usr/bin/env bash
# Compares the coded frames of two builds of the core library, byte for byte,
# over a set of signals at every frame size and stereo mode.
# Usage: scripts/check_encoder_identical.sh REFERENCE_BUILD_DIR BUILD_DIR
# (each holding libquartet_core.a, e.g. a build of an earlier commit).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -eq 2 ] || { echo "usage: $0 REFERENCE_BUILD_DIR BUILD_DIR" >&2; exit 2; }
exec "$here/compare_builds.sh" "$here/encoder_digest.cpp" "signal/size/mode combinations" "$@"
