// Through the built tool: decode(encode(x)) has the length of x, lines up with
// it sample for sample, and sounds like it.
#include <sndfile.h>

#include "cli_fixture.h"
#include "little_endian.h"

namespace quartet::test {
namespace {

// One clip to encode and decode. The bitrate stays text because it is pasted into the command line
// after -b.
struct RoundTripCase {
  int32_t channels;
  // Samples per channel: 60001 frames in stereo are 120002 samples.
  int64_t frames;
  const char* bitrate;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace; a
// failing case is then described in words instead of raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
  *out << c.channels << " channels, " << c.frames << " frames, " << c.bitrate << " kbit/s";
}

class RoundTrip : public ToolTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Steps whose output a later step reads use ASSERT, so a failed encode ends the test there instead
// of reporting a missing file further on.
TEST_P(RoundTrip, KeepsLengthAndAlignment) {
  const RoundTripCase c = GetParam();
  const Audio original = music_like(c.frames, c.channels, 44100);
  write_audio_file(path("in.wav"), original);
  ASSERT_EQ(run(std::string("encode -q -b ") + c.bitrate + " in.wav coded.qrt").exit_code, 0);
  ASSERT_EQ(run("decode -q coded.qrt out.wav").exit_code, 0);
  const Audio decoded = read_audio_file(path("out.wav"));
  EXPECT_EQ(decoded.rate, 44100);
  EXPECT_EQ(decoded.channels, c.channels);
  // The lag and SNR checks below need equal lengths, so a mismatch stops here. For the 0-frame
  // case this means an empty but readable WAV.
  ASSERT_EQ(decoded.frames(), c.frames);
  // Lag and SNR need enough signal to mean something. The clips of 0, 1, 777, 1023, 1024 and 2189
  // frames are checked for rate, channels and length alone.
  if (c.frames >= 20000) {
    EXPECT_EQ(best_lag(original, decoded, 300), 0);
    EXPECT_GT(snr_db(original, decoded), 6.0);  // far above a misaligned or broken decode
  }
}

// Lengths sit around the 1024-sample frame and the 2189-sample delay. With ceil((n + 2189) /
// 1024), 0 and 1 need 3 frames, 1023 and 1024 need 4, and 2189 needs 5.
INSTANTIATE_TEST_SUITE_P(
    Lengths, RoundTrip,
    ::testing::Values(RoundTripCase{2, 0, "132"}, RoundTripCase{2, 1, "132"},
                      RoundTripCase{2, 1023, "132"}, RoundTripCase{2, 1024, "132"},
                      RoundTripCase{2, 2189, "132"}, RoundTripCase{2, 60001, "132"},
                      RoundTripCase{1, 44100, "132"}, RoundTripCase{2, 30000, "33"},
                      RoundTripCase{2, 30000, "352"}, RoundTripCase{1, 777, "66"}));

TEST_F(ToolTest, MonoStaysMonoAndStereoModesAreRecorded) {
  write_audio_file(path("mono.flac"), music_like(30000, 1, 44100),
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  write_audio_file(path("stereo.wav"), music_like(30000, 2, 44100));
  ASSERT_EQ(run("encode -q mono.flac mono.qrt").exit_code, 0);
  // 264 kbit/s is above the 105 below which joint is picked automatically, so "joint" in this
  // file's info has to come from the option.
  ASSERT_EQ(run("encode -q -b 264 --stereo joint stereo.wav joint.qrt").exit_code, 0);
  ASSERT_EQ(run("encode -q -b 66 stereo.wav auto.qrt").exit_code, 0);
  ASSERT_EQ(run("info mono.qrt > mono.txt").exit_code, 0);
  ASSERT_EQ(run("info joint.qrt > joint.txt").exit_code, 0);
  ASSERT_EQ(run("info auto.qrt > auto.txt").exit_code, 0);
  const std::string mono = read_file(path("mono.txt")), joint = read_file(path("joint.txt")),
                    automatic = read_file(path("auto.txt"));
  EXPECT_NE(mono.find("channels:    1 (mono)"), std::string::npos) << mono;
  EXPECT_EQ(mono.find("stereo mode"), std::string::npos)
      << mono;  // one channel has no stereo coding
  // 30000 / 44100 is 0.6803 s, shown to the millisecond.
  EXPECT_NE(mono.find("duration:    0:00.680 (30000 samples)"), std::string::npos) << mono;
  EXPECT_NE(mono.find("delay:       2189 samples"), std::string::npos) << mono;
  EXPECT_NE(joint.find("stereo mode: joint"), std::string::npos) << joint;
  EXPECT_NE(joint.find("bit rate:    264 kbit/s"), std::string::npos) << joint;
  // 768 bytes per 1024 samples is 768 x 8 x 44100 / 1024 = 264600 bit/s, which agrees with the 264
  // above.
  EXPECT_NE(joint.find("frame size:  768 bytes"), std::string::npos) << joint;
  EXPECT_NE(automatic.find("stereo mode: joint"), std::string::npos)
      << automatic;  // below 105 kbit/s
  // 32189 / 1024 is 31.4, so 32 frames. The newline in the search text keeps 320 from matching.
  EXPECT_NE(automatic.find("frames:      32\n"), std::string::npos)
      << automatic;  // ceil((30000 + 2189) / 1024)

  ASSERT_EQ(run("decode -q mono.qrt mono.aiff").exit_code, 0);
  const Audio decoded = read_audio_file(path("mono.aiff"));
  EXPECT_EQ(decoded.channels, 1);
  // The 32 coded frames hold 32768 samples; less the delay of 2189 that leaves 30579, so 579
  // samples of padding must be cut as well.
  EXPECT_EQ(decoded.frames(), 30000);
}

// One input container and sample type. The file name goes unquoted into a shell command, so it
// must hold no spaces or shell characters.
struct SourceFormat {
  const char* file;
  int format;
  // Also used as the number of frames, which makes each clip one second long.
  int32_t rate;
  bool piped;  // through standard input
  // Lower for sources that already differ from the reference before coding: 3 dB for Vorbis and
  // for the resampled 48000 Hz clip, 6 dB for the rest.
  double min_snr_db;
};

// float.wav is in the table twice, read as a file and through a pipe; the suffix tells the two
// apart.
void PrintTo(const SourceFormat& c, std::ostream* out) {
  *out << c.file << (c.piped ? " piped" : "");
}

class SourceFormats : public ToolTest, public ::testing::WithParamInterface<SourceFormat> {};

TEST_P(SourceFormats, AreReadAs16Bit) {
  const SourceFormat c = GetParam();
  const Audio original = music_like(c.rate, 2, c.rate);
  write_audio_file(path(c.file), original, c.format);
  // Through cat the tool gets a pipe it cannot seek in and the name "-", so the container has to
  // be recognised from the bytes, without an extension.
  const std::string encode =
      c.piped ? std::string("cat ") + c.file + " | " + tool() + " encode -q - coded.qrt"
              : tool() + " encode -q " + c.file + " coded.qrt";
  const ToolResult encoded = run_shell(encode);
  ASSERT_EQ(encoded.exit_code, 0) << encoded.errors;
  ASSERT_EQ(run("decode -q coded.qrt out.wav").exit_code, 0);
  const Audio decoded = read_audio_file(path("out.wav"));
  // One second in is one second out: the 48000 frames of float48.wav also become 44100.
  ASSERT_EQ(decoded.frames(), 44100);
  // Another rate is compared with the same signal made at 44100 Hz.
  EXPECT_GT(snr_db(music_like(44100, 2, 44100), decoded), c.min_snr_db);
}

constexpr int FLOAT32 = SF_FORMAT_FLOAT, FLOAT64 = SF_FORMAT_DOUBLE;

// Each row joins a container and a sample type with |, as libsndfile expects. A new row needs a
// pair libsndfile can write, since the test makes its own input.
INSTANTIATE_TEST_SUITE_P(
    Containers, SourceFormats,
    ::testing::Values(
        SourceFormat{"float.wav", SF_FORMAT_WAV | FLOAT32, 44100, false, 6.0},
        SourceFormat{"double.wav", SF_FORMAT_WAV | FLOAT64, 44100, false, 6.0},
        SourceFormat{"float.w64", SF_FORMAT_W64 | FLOAT32, 44100, false, 6.0},
        SourceFormat{"double.caf", SF_FORMAT_CAF | FLOAT64, 44100, false, 6.0},
        SourceFormat{"float.aiff", SF_FORMAT_AIFF | FLOAT32, 44100, false, 6.0},
        SourceFormat{"float.wav", SF_FORMAT_WAV | FLOAT32, 44100, true, 6.0},
        SourceFormat{"float48.wav", SF_FORMAT_WAV | FLOAT32, 48000, false, 3.0},
        SourceFormat{"deep.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, false, 6.0},
        SourceFormat{"piped.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, true, 6.0},
        SourceFormat{"piped.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 44100, true, 6.0},
        SourceFormat{"piped.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, true, 6.0},
        SourceFormat{"piped.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, true, 3.0},
        SourceFormat{"piped.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 44100, true, 6.0},
        SourceFormat{"piped.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 44100, true, 6.0},
        // Read from a temporary file: libsndfile is not safe with these on a pipe
        // (a CAF's length, for one, comes out short there).
        SourceFormat{"piped.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 44100, true, 6.0},
        SourceFormat{"piped.nist", SF_FORMAT_NIST | SF_FORMAT_PCM_16, 44100, true, 6.0},
        SourceFormat{"piped.paf", SF_FORMAT_PAF | SF_FORMAT_PCM_16, 44100, true, 6.0},
        SourceFormat{"piped.sf", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16, 44100, true, 6.0},
        SourceFormat{"big_endian.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, false, 6.0},
        SourceFormat{"lossy.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, false, 3.0}));

TEST_F(ToolTest, OtherRatesAreResampledTo44100) {
  write_audio_file(path("in48.wav"), sine(48000, 2, 48000, 1000.0));
  const ToolResult encoded = run("encode in48.wav coded.qrt");
  ASSERT_EQ(encoded.exit_code, 0) << encoded.errors;
  ASSERT_EQ(run("decode -q coded.qrt out.wav").exit_code, 0);
  const Audio decoded = read_audio_file(path("out.wav"));
  ASSERT_EQ(decoded.rate, 44100);
  ASSERT_EQ(decoded.frames(), 44100);  // one second stays one second
  // Still a 1 kHz tone: it matches a 1 kHz sine made at 44100 Hz.
  const Audio reference = sine(44100, 2, 44100, 1000.0);
  // A 1 kHz tone repeats every 44.1 samples, so a shift by a whole period would match as well. A
  // limit of 20 stays under half a period.
  EXPECT_EQ(best_lag(reference, decoded, 20), 0);
  // The samples are interleaved, so 4000 values are 2000 frames cut from each end, keeping the
  // tone's abrupt start and stop out of the figure. The cut must be a multiple of the channel
  // count, or left and right would swap.
  EXPECT_GT(
      snr_db(Audio{44100, 2, {reference.samples.begin() + 4000, reference.samples.end() - 4000}},
             Audio{44100, 2, {decoded.samples.begin() + 4000, decoded.samples.end() - 4000}}),
      20.0);
}

// Both commands read and write pipes here: tee keeps a copy of the coded stream, and the last cat
// makes the decoder's output a pipe instead of a file.
TEST_F(ToolTest, PipesThroughStandardInputAndOutput) {
  const Audio original = music_like(50000, 2, 44100);
  write_audio_file(path("in.wav"), original);
  const ToolResult piped =
      run_shell("cat in.wav | " + tool() + " encode - - | tee streamed.qrt | " + tool() +
                " decode - - | cat > out.wav");
  ASSERT_EQ(piped.exit_code, 0) << piped.errors;
  const Audio decoded = read_audio_file(path("out.wav"));
  ASSERT_EQ(decoded.frames(), original.frames());
  EXPECT_EQ(best_lag(original, decoded, 300), 0);

  const std::string streamed = read_file(path("streamed.qrt"));
  // The frames start at byte 88 in a file without tags, so a larger size means that audio follows
  // the header.
  ASSERT_GT(streamed.size(), 88u);
  ASSERT_EQ(run("decode -q streamed.qrt from_file.wav").exit_code, 0);
  // Decoding from a seekable file must give exactly the samples decoded from the pipe.
  EXPECT_EQ(read_audio_file(path("from_file.wav")).samples, decoded.samples);

  // Written to a file, the sizes are the real ones; written to a pipe, with
  // the length the input declares, they are known at once: the same file.
  ASSERT_EQ(run("encode -q - sized.qrt < in.wav").exit_code, 0);
  const std::string sized = read_file(path("sized.qrt"));
  // The little-endian size at offset 4 counts what follows the first 8 bytes: a file of 1000 bytes
  // stores 992.
  EXPECT_EQ(get_u32(reinterpret_cast<const uint8_t*>(sized.data() + 4)), sized.size() - 8);
  EXPECT_EQ(sized, streamed);
}

TEST_F(ToolTest, StreamOfUnknownLengthKeepsOnlyWholeFramesOfPadding) {
  write_audio_file(path("in.wav"), music_like(50000, 2, 44100));
  // As a program streaming WAV to a pipe writes it: sizes that fill the field.
  std::string wav = read_file(path("in.wav"));
  // Bytes 4 to 7 are the RIFF size and, in a plain 44-byte WAV header, bytes 40 to 43 the data
  // size. Both become 0xFFFFFFFF; replacing four bytes with four leaves the samples where they
  // were.
  wav.replace(4, 4, std::string(4, '\xFF'));
  wav.replace(40, 4, std::string(4, '\xFF'));
  write_file(path("streamed.wav"), wav);
  // With pipes at both ends the tool cannot learn the length beforehand, nor go back to write it
  // into the header afterwards.
  const ToolResult piped =
      run_shell("cat streamed.wav | " + tool() + " encode -q - - | cat > coded.qrt");
  ASSERT_EQ(piped.exit_code, 0) << piped.errors;
  ASSERT_EQ(run("info coded.qrt > info.txt").exit_code, 0);
  const std::string info = read_file(path("info.txt"));
  // 50000 + 2189 samples need 51 frames, and without a recorded length the padding of the last one
  // stays: 35 samples beyond the input.
  EXPECT_NE(info.find("(50035 samples, length not recorded)"), std::string::npos)
      << info;  // 51 x 1024 - 2189
  const ToolResult decoded = run("decode -q coded.qrt out.wav");
  // An unrecorded length is a normal stream, so decoding it must print no warning.
  EXPECT_EQ(decoded.errors, "");
  const Audio out = read_audio_file(path("out.wav"));
  ASSERT_EQ(out.frames(), 50035);
  // The 35 extra samples belong at the end; had they landed in front, the lag would not be 0.
  EXPECT_EQ(best_lag(music_like(50000, 2, 44100), out, 300), 0);
}

}  // namespace
}  // namespace quartet::test
