#!/bin/sh
# The demo: encode a clip at 132 kbit/s, describe the file, decode it and
# compare the result with the original.
#   tools/demo/demo.sh BUILD_DIR [INPUT]   (default input: the clip made at build time)
set -eu
build=${1:?usage: tools/demo/demo.sh BUILD_DIR [INPUT]}
input=${2:-$build/tools/demo-clip.wav}
tool=$build/tools/quartet
out=$build/demo
mkdir -p "$out"
name=$(basename "$input")
stem=${name%.*}
coded=$out/$stem.qrt
decoded=$out/$stem.decoded.wav

echo "== $input"
"$tool" encode --force --bitrate 132 "$input" "$coded"
"$tool" info "$coded"
"$tool" decode --force "$coded" "$decoded"
"$build/tools/quartet_compare" "$input" "$decoded"
echo "sizes: input $(wc -c < "$input") bytes, coded $(wc -c < "$coded") bytes, decoded $(wc -c < "$decoded") bytes"
echo "files: $coded, $decoded"
