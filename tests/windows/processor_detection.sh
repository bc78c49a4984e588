#!/bin/sh
# With the key HKLM\HARDWARE\DESCRIPTION\System\FloatingPointProcessor the
# vector units count; without it MMX and SSE are not used, and the DLL codes
# exactly as a Linux build does with the generic kernels (when a reference
# build is given).
# Usage: processor_detection.sh WORK_DIR WINE_RUN DESCRIBE HOST DLL [REFERENCE_BUILD]
set -eu
work="$1" wine_run="$2" describe="$3" host="$4" dll="$5" reference="${6:-}"
key='HKLM\HARDWARE\DESCRIPTION\System\FloatingPointProcessor'
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work/wine"
# One server while the key is away: the hardware description is volatile,
# made anew when a server starts, so the removal holds only while it runs.
"$wine_run" cmd /c exit >/dev/null
wineserver -w
wineserver -p
trap 'wineserver -k || true' EXIT

describe() {  # OUT: what detection finds, without the DOS line ends
  "$wine_run" "$describe" | tr -d '\r' >"$1"
}

expect() {  # FILE NAME VALUE
  if ! grep -qx "$2 $3" "$1"; then
    echo "expected '$2 $3' in $1:" >&2
    cat "$1" >&2
    exit 1
  fi
}

describe "$work/present.txt"
expect "$work/present.txt" floating_point_processor 1
expect "$work/present.txt" has_mmx 1
expect "$work/present.txt" has_sse 1
expect "$work/present.txt" sse_usable 1
echo "with the key: MMX and SSE used"

"$wine_run" reg delete "$key" /f >/dev/null
describe "$work/absent.txt"
expect "$work/absent.txt" floating_point_processor 0
expect "$work/absent.txt" has_mmx 0
expect "$work/absent.txt" has_sse 0
expect "$work/absent.txt" has_sse2 0
expect "$work/absent.txt" tiers none
echo "without the key: no vector unit used"

if [ -n "$reference" ]; then
  QUARTET_CPU_MASK=generic "$reference/tests/quartet_library_host" "$reference/libquartet.so" \
    "$work/generic.frames" "$work/generic.pcm"
  "$wine_run" "$host" "$dll" "$work/absent.frames" "$work/absent.pcm"
  cmp "$work/generic.frames" "$work/absent.frames"
  cmp "$work/generic.pcm" "$work/absent.pcm"
  echo "without the key: the frames and PCM of the generic kernels"
fi

# A new server describes the hardware anew (a key under the volatile
# description cannot be added back from here).
wineserver -k
wineserver -w
describe "$work/restored.txt"
expect "$work/restored.txt" floating_point_processor 1
expect "$work/restored.txt" has_mmx 1
echo "key back with a new server: MMX used again"
