/*
 * Holds the help pages as raw string literals and returns each as a new std::string with the
 * shared exit code table at its end. Line breaks, indentation and column alignment in the literals
 * are part of the returned text. Numbers and option names are typed by hand and tied to no
 * constant, so a change in behaviour has to be carried into these pages separately.
 */
#include "help_text.h"

namespace quartet {

namespace {

// The numbers repeat the constants of exit_codes.h by hand, so a code added or renumbered there
// must be changed here too. One table serves the five functions below, and an edit shows on each
// page.
const char EXIT_CODES[] = R"(Exit codes:
  0  success
  1  a read, write or codec failure while working
  2  bad command line: unknown option, invalid value, unknown output type,
     output that is the input or a terminal, or that of an earlier input
  3  input missing or unreadable
  4  input is not audio, or not a quartet file
  5  unsupported input: more than two channels without --downmix, a rate
     other than 44100 Hz with --no-resample, a newer file version
  6  output exists and --force was not given
  7  output cannot be created
  8  damaged input: frames concealed, missing or failing their checksum, or
     an input that ends before its declared length (the output is written,
     except with --strict)
With several files the exit code is that of the first file that failed.
)";

}  // namespace

// The literal is wrapped in std::string because two character arrays cannot be joined with +. Its
// text starts right after the opening parenthesis, which avoids a blank first line.
std::string overview_text() {
  return std::string(R"(quartet: a perceptual audio codec for 16-bit audio at 44100 Hz

Usage:
  quartet encode [OPTIONS] FILE...   audio (WAV, FLAC, AIFF, Ogg, ...) to quartet files
  quartet decode [OPTIONS] FILE...   quartet files to WAV, FLAC or AIFF
  quartet test [OPTIONS] FILE...     decode without writing; fail on any damage
  quartet info [--json] FILE...      describe quartet files
  quartet help [COMMAND]             this text, or a command's options and examples
  quartet --version

Each input gets its own output beside it: song.flac gives song.qrt, and
song.qrt gives song.wav. Name one output with -o, a directory for many with
-d. "-" is standard input or standard output. On a terminal a run of several
files shows one progress line: files done, audio done, speed, time left.

Examples:
  quartet encode song.flac                  # song.qrt at 132 kbit/s
  quartet encode -b 264 *.wav               # every file, on all cores
  quartet decode -o song.flac song.qrt
  quartet test *.qrt
  quartet help encode

)") + EXIT_CODES;
}

// The arecord example needs no --raw because its WAV header gives rate and channels, and RIFF/WAVE
// is among the headers streams_through_pipe accepts; voice.pcm carries neither, hence its two
// extra options. The surround example needs --downmix because open_audio_input refuses more than
// two channels without it.
std::string encode_footer() {
  return std::string(R"(Rates other than 44100 Hz are resampled, samples deeper than 16 bits are
reduced, samples beyond full scale are clipped, and each is noted on standard
error (not with -q). Tags of FLAC, Ogg, WAV and AIFF files are kept in the
quartet file.

Examples:
  quartet encode song.flac                         # song.qrt
  quartet encode -b 94 --stereo joint live.wav -o live.qrt
  quartet encode -j 4 --artist "The Band" *.wav    # four files at a time
  quartet encode -d coded music/*/*.flac           # coded/music/ALBUM/SONG.qrt
  quartet encode --track 3 --title Intro --tag mood=calm intro.wav
  quartet encode --raw --raw-rate 48000 --raw-channels 1 voice.pcm -o voice.qrt
  arecord -f cd | quartet encode - -o live.qrt
  quartet encode --downmix surround.wav            # 5.1 to stereo

)") + EXIT_CODES;
}

// The two aplay lines differ because WAV output describes itself, while --raw output has no header
// and the player must be told the format with -f cd. When editing, note that a closing parenthesis
// followed at once by a double quote would end the literal.
std::string decode_footer() {
  return std::string(R"(The output follows its name: .wav, .flac or .aiff (.aif); WAV on standard
output. It has the length of the source and lines up with it sample for
sample. Damaged frames are concealed and reported with exit code 8, as are
frames that fail the checksums the file keeps; with --strict a damaged file
leaves no output behind.

The tool decodes precisely: its noise lies below the rounding to 16 bits.
--reference gives the output of the library's exported functions instead, bit
for bit, as media hosts that load the library decode (on processors with SSE2
their fixed-point filter bank adds about 0.9 LSB RMS of noise); use it to
compare with a host or with stored test vectors.

Examples:
  quartet decode song.qrt                          # song.wav
  quartet decode -o song.flac song.qrt
  quartet decode *.qrt                             # every file, on all cores
  quartet decode --strict backup.qrt -o backup.wav
  quartet decode --reference song.qrt -o host.wav  # as a media host decodes
  quartet decode song.qrt -o - | aplay
  quartet decode --rate 48000 song.qrt             # song.wav at 48 kHz
  quartet decode --raw song.qrt -o - | aplay -f cd  # bare samples

)") + EXIT_CODES;
}

// The || example relies on a damaged file giving a nonzero exit code, so it works with -q as well.
std::string test_footer() {
  return std::string(R"(Decodes every frame without writing anything, and checks each group of 43
frames (about a second) against the checksum the file keeps of it. A file with
damaged, concealed or missing frames, or frames that fail their checksum,
fails with exit code 8, and the message says how many and where. A file
without checksums (written before they were added, or to a pipe without a
declared length) is noted and tested by decoding alone.

Examples:
  quartet test song.qrt
  quartet test -q *.qrt || echo "some files are damaged"

)") + EXIT_CODES;
}

// jq accepts a sequence of objects, so one object per line suits the pipe. The example names a key
// of the JSON output; renaming that key means changing this text.
std::string info_footer() {
  return std::string(R"(Shows channels, stereo mode, bit rate, frame size, the frames declared and
present, duration, delay, whether the file keeps checksums, and tags. --json prints one JSON object per file, each
on one line.

Examples:
  quartet info song.qrt
  quartet info --json *.qrt | jq .samples_present

)") + EXIT_CODES;
}

}  // namespace quartet
