#!/bin/bash
# Five minutes of music for bench/decode_speed.py --input: 100 s each of three
# tracks of Debian's wesnoth-1.16-music (dense and percussive, fast ensemble,
# quiet and wide), 16 bit, 44100 Hz, stereo.
#
#     bench/decode_speed_music.sh [DIR]    (default build/bench-decode; prints the file)
#
# The package is fetched with `apt-get download` into DIR and unpacked there
# with `dpkg -x`: nothing is installed. Needs apt-get, dpkg and sox.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DIR=$(realpath -m "${1:-$HERE/../build/bench-decode}")
PKG=wesnoth-1.16-music
TRACKS=(knalgan_theme frantic elvish-theme)
START=20    # seconds into each track: past the intros
LENGTH=100

mkdir -p "$DIR"
cd "$DIR"
ls "${PKG}"_*.deb >/dev/null 2>&1 || apt-get download "$PKG" >/dev/null
[ -d root ] || dpkg -x "${PKG}"_*.deb root
music=root/usr/share/games/wesnoth/1.16/data/core/music
parts=()
for track in "${TRACKS[@]}"; do
  sox "$music/$track.ogg" -r 44100 -b 16 -c 2 "$track.wav" trim "$START" "$LENGTH"
  parts+=("$track.wav")
done
sox "${parts[@]}" music300.wav
rm -f "${parts[@]}"
echo "$DIR/music300.wav"
