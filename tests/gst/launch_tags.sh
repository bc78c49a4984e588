#!/bin/sh
# Tags through gst-launch-1.0 and gst-discoverer-1.0: a FLAC's seven standard
# and two custom tags go into the quartet file as the tool puts them there,
# come back out into a FLAC, and gst-discoverer-1.0 lists them with the codec
# and bit rate of a file the tool made.
set -eu
launch=$1 discoverer=$2 tool=$3 dir=$4
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
fail() { echo "$*" >&2; exit 1; }
tags_of() { "$tool" info "$1" | sed -n '/^  tags:/,$p' | sed 1d | sort; }

cat > expected.txt <<'TAGS'
    album:       Record
    artist:      The Band
    comment:     live take
    date:        2021-05-04
    genre:       Jazz
    mood:        calm
    studio:      Hall 2
    title:       Tune
    tracknumber: 3
TAGS
# A source without tags of its own (audiotestsrc names itself in one).
"$launch" -q audiotestsrc wave=sine num-buffers=30 ! audio/x-raw,rate=44100,channels=2 \
  ! wavenc ! filesink location=plain.wav
"$launch" -q filesrc location=plain.wav ! wavparse ! taginject 'tags="title=Tune,artist=\"The Band\",album=Record,datetime=(GstDateTime)2021-05-04,track-number=(uint)3,genre=Jazz,comment=\"live take\",extended-comment={\"MOOD=calm\",\"studio=Hall 2\"}"' \
  ! flacenc ! filesink location=in.flac

# Into the file: the tags the tool keeps, and the same bytes.
"$launch" -q filesrc location=in.flac ! decodebin ! audioconvert ! quartetenc ! quartetmux \
  ! filesink location=gst.qrt
"$tool" encode -q in.flac -o tool.qrt
tags_of gst.qrt > gst.txt
diff expected.txt gst.txt || fail "the pipeline's file holds other tags than the FLAC"
cmp -s gst.qrt tool.qrt || fail "the pipeline's file differs from the tool's"

# Back out into a FLAC, read by the tool.
"$launch" -q filesrc location=gst.qrt ! quartetdemux ! quartetdec ! audioconvert ! flacenc \
  ! filesink location=back.flac
"$tool" encode -q back.flac -o back.qrt
tags_of back.qrt > back.txt
diff expected.txt back.txt || fail "the FLAC made from the file lost tags"

# taginject's tags before the encoder go in too, over the source's of the same name.
"$launch" -q filesrc location=in.flac ! decodebin ! audioconvert \
  ! taginject 'tags="title=Other,extended-comment=\"label=Own\""' ! quartetenc ! quartetmux \
  ! filesink location=injected.qrt
tags_of injected.qrt > injected.txt
grep -q "title: *Other$" injected.txt && grep -q "label: *Own$" injected.txt \
  && grep -q "artist: *The Band$" injected.txt || { cat injected.txt >&2; fail "taginject's tags are not in the file"; }

# gst-discoverer-1.0 on the tool's file: its tags, the codec and the bit rates.
"$discoverer" -v tool.qrt > discovered.txt
for line in "title: Tune" "artist: The Band" "album: Record" "datetime: 2021-05-04" \
  "track number: 3" "genre: Jazz" "comment: live take" "extended comment: mood=calm" \
  "audio codec: quartet" "bitrate: 132300" "nominal bitrate: 132000" "Duration: 0:00:00.69"; do
  grep -q "$line" discovered.txt || { cat discovered.txt >&2; fail "gst-discoverer-1.0 does not show '$line'"; }
done
echo ok
