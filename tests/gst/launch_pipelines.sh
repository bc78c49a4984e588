#!/bin/sh
# The README's two pipelines through gst-launch-1.0: FLAC to a quartet file and
# back to WAV; the tool reads the file, and gst-inspect-1.0 lists the elements.
set -eu
launch=$1 inspect=$2 tool=$3 dir=$4
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
"$launch" -q audiotestsrc wave=sine num-buffers=40 samplesperbuffer=1100 \
  ! audio/x-raw,rate=48000,channels=2 ! flacenc ! filesink location=a.flac
"$launch" -q filesrc location=a.flac ! decodebin ! audioconvert ! audioresample \
  ! quartetenc ! quartetmux ! filesink location=a.qrt
"$launch" -q filesrc location=a.qrt ! quartetdemux ! quartetdec ! audioconvert \
  ! wavenc ! filesink location=a.wav
"$tool" info a.qrt | grep -q "channels: *2 (stereo)"
# 40 x 1100 samples at 48000 Hz are 40425 at 44100 Hz (within the resampler's rounding).
size=$(wc -c < a.wav)
frames=$(( (size - 44) / 4 ))
[ "$frames" -ge 40420 ] && [ "$frames" -le 40430 ] || { echo "a.wav holds $frames frames" >&2; exit 1; }
for element in quartetenc quartetdec quartetmux quartetdemux; do
  "$inspect" quartet | grep -q "$element" || { echo "gst-inspect-1.0 does not list $element" >&2; exit 1; }
done
"$inspect" quartet | grep -q "License *BSD" || { echo "gst-inspect-1.0 does not show the BSD licence" >&2; exit 1; }
echo ok
