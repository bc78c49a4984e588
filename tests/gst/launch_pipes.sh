#!/bin/sh
# Quartet streams pushed from a pipe, the form a player on a pipe or the
# network sees: through quartetdemux and through decodebin's typefinding they
# decode to the PCM the tool decodes, for a file whose length is recorded
# and for the tool's stream on standard output, which has none.
set -eu
launch=$1 tool=$2 dir=$3
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
fail() { echo "$*" >&2; exit 1; }

# 50 x 700 samples: no whole number of frames.
"$launch" -q audiotestsrc wave=ticks num-buffers=50 samplesperbuffer=700 \
  ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! filesink location=in.pcm
"$tool" encode -q --raw in.pcm -o recorded.qrt
cat in.pcm | "$tool" encode -q --raw - -o - | cat > unrecorded.qrt
"$tool" info unrecorded.qrt | grep -q "length not recorded" || fail "unrecorded.qrt has a length"

for name in recorded unrecorded; do
  "$tool" decode -q "$name.qrt" "$name.wav"
  "$launch" -q filesrc location="$name.wav" ! wavparse ! filesink location="$name.tool.pcm"
  cat "$name.qrt" | "$launch" -q fdsrc fd=0 ! quartetdemux ! quartetdec \
    ! filesink location="$name.demux.pcm"
  cat "$name.qrt" | "$launch" -q fdsrc fd=0 ! decodebin ! filesink location="$name.decodebin.pcm"
  for way in demux decodebin; do
    [ -s "$name.$way.pcm" ] || fail "$name through $way gave nothing"
    cmp "$name.tool.pcm" "$name.$way.pcm" || fail "$name through $way differs from the tool's decode"
  done
done
# The recorded length is the source's: 35000 frames of 4 bytes.
[ "$(wc -c < recorded.demux.pcm)" -eq 140000 ] || fail "recorded.qrt decodes to another length"

# A pipe that brings no quartet stream says what it is not.
head -c 3000 /dev/zero > zeros.bin
# gst-launch-1.0 itself can miss an error posted before it waits for the
# pipeline to preroll and then waits for ever (Debian's wavparse shows it as
# well): the stream comes a moment later, and a hang still ends.
if (sleep 1; cat zeros.bin) | timeout 60 "$launch" fdsrc fd=0 ! quartetdemux ! fakesink > zeros.log 2>&1; then
  fail "zeros decoded"
fi
grep -q "not a quartet file" zeros.log || { cat zeros.log >&2; fail "zeros: no cause given"; }
echo ok
