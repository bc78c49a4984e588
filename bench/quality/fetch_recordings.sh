#!/bin/bash
# Recorded material for the quality benchmark, taken from Debian packages that ship recordings.
#
#     bench/quality/fetch_recordings.sh [DIR]
#
# DIR defaults to build/bench-quality/recordings (where run.py looks for them; run.py
# --recordings DIR reads another). The packages are fetched with `apt-get download` into DIR/debs
# and unpacked with `dpkg -x` into DIR/root: nothing is installed, no root is needed. The clips
# (16 bit, 44100 Hz, 8-10 s) go to DIR/clips with a facts file each, and DIR/manifest.txt says
# what each clip is and where it comes from. A package that cannot be had is skipped, and so are
# the clips that need it. Downloaded packages are kept and reused; the clips are made anew.
# Needs apt-get, dpkg, sox and /usr/bin/python3 with numpy and soundfile.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
DIR=$(realpath -m "${1:-$REPO/build/bench-quality/recordings}")
PY=/usr/bin/python3
RATE=44100
MUSIC_START=40    # seconds into each track: past the intros
MUSIC_LENGTH=10
FADE=0.02         # seconds at each end, so that a clip does not start on a click
SPEECH_GAP=0.25   # seconds of silence between the spoken words
SPEECH_LENGTH=10

MUSIC_PKG=wesnoth-1.16-music
SPEECH_PKG=alsa-utils
DRUM_PKG=hydrogen-data
SAMPLES_PKG=sonic-pi-samples
QUIET_PEAK=-18      # dBFS: the solo guitar's peak, about -34 dBFS RMS
# name in the benchmark: track (varied: dense and percussive, plucked and bright, quiet and
# wide, sustained strings, choir, fast ensemble)
MUSIC_TRACKS=(
  "knalgan:knalgan_theme"
  "minstrels:traveling_minstrels"
  "casualties:casualties_of_war"
  "return:return_to_wesnoth"
  "elvish:elvish-theme"
  "nunc_dimittis:nunc_dimittis"
  "frantic:frantic"
  "battle:battle-epic"
  "laurelmor:siege_of_laurelmor"
)
DRUMS_OVER="return"  # the music clip the drum pattern is laid over: sustained, loud

for prog in apt-get apt-cache dpkg dpkg-deb sox "$PY"; do
  command -v "$prog" >/dev/null || { echo "$prog is missing" >&2; exit 1; }
done

mkdir -p "$DIR/debs" "$DIR/root"
rm -rf "$DIR/clips"
mkdir -p "$DIR/clips"
MANIFEST="$DIR/manifest.txt"
printf '%-15s %-2s %-30s %s\n' clip ch package what >"$MANIFEST"

# The package's file fetched before, if any.
fetched() {
  local f
  for f in "$DIR/debs/${1}_"*.deb; do
    [ -f "$f" ] && { echo "$f"; return; }
  done
}

# Fetches and unpacks one package; prints its version, or fails when it cannot be had.
fetch() {
  local pkg=$1 deb candidate
  deb=$(fetched "$pkg")
  if [ -z "$deb" ]; then
    candidate=$(apt-cache policy "$pkg" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
    if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
      echo "skipped: $pkg is not known to apt (apt-get update first?)" >&2
      return 1
    fi
    if ! (cd "$DIR/debs" && apt-get download -q "$pkg" >/dev/null 2>"$DIR/debs/$pkg.log"); then
      echo "skipped: apt-get download $pkg failed: $(tail -n 1 "$DIR/debs/$pkg.log")" >&2
      return 1
    fi
    deb=$(fetched "$pkg")
  fi
  dpkg -x "$deb" "$DIR/root" || { echo "skipped: $deb does not unpack" >&2; return 1; }
  dpkg-deb -f "$deb" Version
}

# Adds a clip to the manifest and writes its facts file.
record() {
  local name=$1 pkg=$2 what=$3 channels
  channels=$(soxi -c "$DIR/clips/$name.wav")
  printf '%-15s %-2s %-30s %s\n' "$name" "$channels" "$pkg" "$what" >>"$MANIFEST"
  [ -f "$DIR/clips/$name.json" ] || "$PY" "$HERE/recordings.py" facts "$DIR/clips/$name.wav"
  echo "made $name ($what)"
}

clip_music() {
  local version folder name track file
  version=$(fetch "$MUSIC_PKG") || return 0
  folder=$(dirname "$(find "$DIR/root/usr/share/games" -name 'knalgan_theme.ogg' | head -n 1)")
  for entry in "${MUSIC_TRACKS[@]}"; do
    name=${entry%%:*} track=${entry#*:}
    file="$folder/$track.ogg"
    if [ ! -f "$file" ]; then
      echo "skipped: $track.ogg is not in $MUSIC_PKG $version" >&2
      continue
    fi
    # no dither: the decoded tracks are 16 bit already
    sox -R -D "$file" -r "$RATE" -b 16 -c 2 "$DIR/clips/$name.wav" \
      trim "$MUSIC_START" "$MUSIC_LENGTH" fade "$FADE" "$MUSIC_LENGTH" "$FADE"
    record "$name" "$MUSIC_PKG $version" "$track.ogg, ${MUSIC_LENGTH} s from ${MUSIC_START} s"
  done
}

clip_speech() {
  local version folder parts=() words=()
  version=$(fetch "$SPEECH_PKG") || return 0
  folder="$DIR/root/usr/share/sounds/alsa"
  # the channel names spoken; Noise.wav is not speech
  for word in Front_Left Front_Center Front_Right Side_Left Side_Right Rear_Left Rear_Center Rear_Right; do
    if [ -f "$folder/$word.wav" ]; then
      parts+=("$folder/$word.wav" "|sox -n -r 48000 -c 1 -p trim 0 $SPEECH_GAP")
      words+=("$word")
    fi
  done
  if [ ${#parts[@]} -eq 0 ]; then
    echo "skipped: no spoken channel names in $SPEECH_PKG $version" >&2
    return 0
  fi
  sox -R "${parts[@]}" -r "$RATE" -b 16 -c 1 "$DIR/clips/alsa_speech.wav" trim 0 "$SPEECH_LENGTH"
  record alsa_speech "$SPEECH_PKG $version" "sounds/alsa/{$(IFS=,; echo "${words[*]}")}.wav joined, ${SPEECH_GAP} s apart"
}

clip_drums() {
  local version kit
  version=$(fetch "$DRUM_PKG") || return 0
  kit=$(find "$DIR/root/usr/share" -type d -name GMRockKit | head -n 1)
  if [ -z "$kit" ]; then
    echo "skipped: no GMRockKit in $DRUM_PKG $version" >&2
    return 0
  fi
  "$PY" "$HERE/recordings.py" drums "$kit" "$DIR/clips/drums.wav"
  record drums "$DRUM_PKG $version" "GMRockKit kick, snare, hi-hat samples in a fixed pattern"
  if [ -f "$DIR/clips/$DRUMS_OVER.wav" ]; then
    "$PY" "$HERE/recordings.py" over "$DIR/clips/drums.wav" "$DIR/clips/$DRUMS_OVER.wav" "$DIR/clips/drums_music.wav"
    record drums_music "$DRUM_PKG + $MUSIC_PKG" "the drum pattern over the clip $DRUMS_OVER"
  else
    echo "skipped: drums_music needs the clip $DRUMS_OVER" >&2
  fi
}

# Sonic Pi's recorded samples (public domain): a solo instrument, tabla, a drum break, bell and
# guitar, and rolls of clicks between digital silence, as castanets are played.
clip_samples() {
  local version folder
  version=$(fetch "$SAMPLES_PKG") || return 0
  folder="$DIR/root/usr/share/sonic-pi/samples"
  if [ ! -f "$folder/guit_em9.flac" ]; then
    echo "skipped: no samples in $SAMPLES_PKG $version" >&2
    return 0
  fi
  sox -R -D "$folder/guit_em9.flac" -r "$RATE" -b 16 -c 2 "$DIR/clips/guitar_quiet.wav" gain -n "$QUIET_PEAK"
  record guitar_quiet "$SAMPLES_PKG $version" "guit_em9.flac, peak at $QUIET_PEAK dBFS"
  sox -R -D "$folder/loop_tabla.flac" -r "$RATE" -b 16 -c 2 "$DIR/clips/tabla.wav" trim 0 "$MUSIC_LENGTH"
  record tabla "$SAMPLES_PKG $version" "loop_tabla.flac, first ${MUSIC_LENGTH} s"
  sox -R -D "$folder/loop_amen_full.flac" -r "$RATE" -b 16 -c 2 "$DIR/clips/drum_break.wav" \
    repeat 1 trim 0 "$MUSIC_LENGTH"
  record drum_break "$SAMPLES_PKG $version" "loop_amen_full.flac, twice, first ${MUSIC_LENGTH} s"
  sox -R -D -m "$folder/perc_bell.flac" "|sox $folder/guit_e_fifths.flac -p pad 2" \
    -r "$RATE" -b 16 -c 2 "$DIR/clips/bell_guitar.wav" gain -n -1
  record bell_guitar "$SAMPLES_PKG $version" "perc_bell.flac with guit_e_fifths.flac from 2 s"
  "$PY" "$HERE/recordings.py" clicks "$folder" "$DIR/clips/clicks.wav"
  record clicks "$SAMPLES_PKG $version" "rolls of snaps, tabla strokes and wood clicks after silence"
}

clip_music
clip_speech
clip_drums
clip_samples
echo "clips in $DIR/clips; manifest: $MANIFEST"
