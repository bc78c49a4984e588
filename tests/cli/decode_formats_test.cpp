// decode --raw writes the samples alone, as encode --raw reads them, and
// --rate resamples the output: a 48 kHz source comes back at 48 kHz, at its
// own length, lined up with it.
#include <cstring>

#include "cli_fixture.h"

namespace quartet::test {
namespace {

class DecodeFormats : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write_audio_file(path("in48.wav"), music_like(9600, 2, 48000));
    ASSERT_EQ(run("encode -q in48.wav --title T").exit_code, 0);
  }
};

// The samples of a WAV file as 16-bit little-endian bytes.
std::string le_bytes(const Audio& audio) {
  std::string bytes(audio.samples.size() * 2, '\0');
  for (size_t i = 0; i < audio.samples.size(); ++i) {
    const uint16_t v = uint16_t(audio.samples[i]);
    bytes[2 * i] = char(v & 0xFF);
    bytes[2 * i + 1] = char(v >> 8);
  }
  return bytes;
}

TEST_F(DecodeFormats, RawHoldsTheSamplesAlone) {
  ASSERT_EQ(run("decode -q in48.qrt -o ref.wav").exit_code, 0);
  const ToolResult raw = run("decode in48.qrt --raw");  // in48.raw by default
  ASSERT_EQ(raw.exit_code, 0) << raw.errors;
  EXPECT_EQ(first_line(raw.errors),
            "quartet: in48.raw: note: tags this output cannot hold are not kept: title\n");
  const std::string expected = le_bytes(read_audio_file(path("ref.wav")));
  EXPECT_EQ(read_file(path("in48.raw")), expected);
  ASSERT_EQ(run_shell(tool() + " decode -q --raw in48.qrt -o - | cat > piped.pcm").exit_code, 0);
  EXPECT_EQ(read_file(path("piped.pcm")), expected);
  // Read back as raw input, it is the same audio.
  ASSERT_EQ(run("encode -q --raw in48.raw -o again.qrt").exit_code, 0);
  ASSERT_EQ(run("decode -q again.qrt -o again.wav").exit_code, 0);
  EXPECT_EQ(read_audio_file(path("again.wav")).frames(), 8820);
}

TEST_F(DecodeFormats, RateBringsBackTheSourceRateAndLength) {
  const Audio original = music_like(9600, 2, 48000);
  for (const char* output : {"back.wav", "back.flac", "back.aiff"}) {
    const ToolResult decoded = run(std::string("decode -q --rate 48000 in48.qrt -o ") + output);
    ASSERT_EQ(decoded.exit_code, 0) << decoded.errors;
    const Audio back = read_audio_file(path(output));
    EXPECT_EQ(back.rate, 48000) << output;
    EXPECT_EQ(back.frames(), 9600) << output;
    EXPECT_EQ(best_lag(original, back, 300), 0) << output;
    EXPECT_GT(snr_db(original, back), 6.0) << output;
  }
  // On a pipe the header says the rate and the length.
  ASSERT_EQ(run_shell(tool() + " decode -q --rate 48000 in48.qrt -o - | cat > piped.wav").exit_code,
            0);
  const Audio piped = read_audio_file(path("piped.wav"));
  EXPECT_EQ(piped.rate, 48000);
  EXPECT_EQ(piped.frames(), 9600);
  EXPECT_EQ(piped.samples, read_audio_file(path("back.wav")).samples);
  // Raw at the rate: round(8820 x 22050 / 44100) frames of two channels.
  ASSERT_EQ(run("decode -q --raw --rate 22050 in48.qrt -o half.pcm").exit_code, 0);
  EXPECT_EQ(read_file(path("half.pcm")).size(), 4410u * 2 * 2);
}

// --rate 44100 is the coded rate: the same samples as without it.
TEST_F(DecodeFormats, TheCodedRateIsNoResampling) {
  ASSERT_EQ(run("decode -q in48.qrt -o plain.wav").exit_code, 0);
  ASSERT_EQ(run("decode -q --rate 44100 in48.qrt -o same.wav").exit_code, 0);
  EXPECT_EQ(read_file(path("same.wav")), read_file(path("plain.wav")));
}

// An odd length rounds as the resampler delivers: round(frames x rate / 44100).
TEST_F(ToolTest, ResampledLengthRoundsToNearest) {
  write_audio_file(path("odd.wav"), music_like(4411, 1, 44100));
  ASSERT_EQ(run("encode -q odd.wav").exit_code, 0);
  ASSERT_EQ(run("decode -q --raw --rate 22050 odd.qrt").exit_code, 0);
  EXPECT_EQ(read_file(path("odd.raw")).size(), 2206u * 2);  // 2205.5 rounds up
}

}  // namespace
}  // namespace quartet::test
