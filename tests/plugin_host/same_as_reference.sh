#!/bin/sh
# Runs the reference build's library host and this build's (under its
# emulator) with the same kernel mask, and compares their frames and PCM.
# Usage: same_as_reference.sh MASK WORK_DIR REFERENCE_HOST REFERENCE_LIBRARY -- COMMAND... LIBRARY
# MASK "all" leaves QUARTET_CPU_MASK unset: each system's widest tiers.
set -eu
mask="$1" work="$2" reference_host="$3" reference_library="$4"
shift 4
[ "$1" = "--" ] && shift
if [ "$mask" = all ]; then unset QUARTET_CPU_MASK; else export QUARTET_CPU_MASK="$mask"; fi
rm -rf "$work"
mkdir -p "$work"
"$reference_host" "$reference_library" "$work/reference.frames" "$work/reference.pcm"
# The last argument is the library: the host gets the output names after it.
"$@" "$work/frames" "$work/pcm"
status=0
for kind in frames pcm; do
  if cmp "$work/reference.$kind" "$work/$kind"; then
    echo "same $kind: $(wc -c <"$work/$kind") bytes"
  else
    status=1
  fi
done
exit $status
