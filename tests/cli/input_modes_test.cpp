// Inputs that need telling: headerless 16-bit samples (--raw, --raw-rate,
// --raw-channels) and more than two channels mixed down (--downmix).
#include <cmath>
#include <filesystem>

#include "cli_fixture.h"
#include "little_endian.h"

namespace quartet::test {
namespace {

// Writes the interleaved samples alone, two bytes each, with no header. The cast to unsigned keeps
// the bit pattern of negative samples: -1 becomes 0xFFFF.
void write_raw(const std::string& path, const Audio& audio) {
  std::string bytes(audio.samples.size() * 2, '\0');
  for (size_t i = 0; i < audio.samples.size(); ++i)
    put_u16(reinterpret_cast<uint8_t*>(bytes.data() + 2 * i), uint16_t(audio.samples[i]));
  write_file(path, bytes);
}

// Copies frames * channels samples, so 30000 stereo frames are 60000 samples. The audio must hold
// at least that many frames, or the range runs past its end.
Audio first_frames(const Audio& audio, int64_t frames) {
  return Audio{audio.rate,
               audio.channels,
               {audio.samples.begin(), audio.samples.begin() + frames * audio.channels}};
}

// The bare --raw must take the samples as 44.1 kHz stereo, for the decoded audio to match the
// original without any shift. The pipe run gives --raw-channels alone, which is enough to ask for
// raw input.
TEST_F(ToolTest, RawSamplesFromAFileAndAPipe) {
  const Audio original = music_like(30000, 2, 44100);
  write_raw(path("in.pcm"), original);
  ASSERT_EQ(run("encode -q --raw in.pcm -o file.qrt").exit_code, 0);
  ASSERT_EQ(run("decode -q file.qrt").exit_code, 0);
  const Audio from_file = read_audio_file(path("file.wav"));
  ASSERT_EQ(from_file.frames(), 30000);
  EXPECT_EQ(best_lag(original, from_file, 300), 0);
  EXPECT_GT(snr_db(original, from_file), 6.0);

  // Through a pipe the length is not known: the padding stays, in whole frames.
  const ToolResult piped =
      run_shell("cat in.pcm | " + tool() + " encode -q --raw-channels 2 - -o pipe.qrt");
  ASSERT_EQ(piped.exit_code, 0) << piped.errors;
  ASSERT_EQ(run("decode -q pipe.qrt").exit_code, 0);
  const Audio from_pipe = read_audio_file(path("pipe.wav"));
  ASSERT_GE(from_pipe.frames(), 30000);
  // Exact equality holds because both runs code the same samples; only the padding at the end may
  // differ.
  EXPECT_EQ(first_frames(from_pipe, 30000).samples, from_file.samples);
}

// Samples that stop inside a frame were cut: the whole frames are coded and
// the stream ends early, from a file and through a pipe.
TEST_F(ToolTest, RawSamplesCutInsideAFrameEndEarly) {
  write_raw(path("in.pcm"), music_like(3000, 2, 44100));
  // 3000 stereo frames are 12000 bytes, and 3 more leave a remainder of 3 out of 4. None of the
  // added bytes is zero, as a zero would end the literal early.
  write_file(path("cut.pcm"), read_file(path("in.pcm")) + "\x01\x02\x03");
  ASSERT_EQ(run("encode -q --raw in.pcm -o whole.qrt").exit_code, 0);
  ASSERT_EQ(run("decode -q whole.qrt -o whole.wav").exit_code, 0);
  const Audio whole = read_audio_file(path("whole.wav"));
  const std::string cut = "the stream ends early (inside its last sample frame: 3 bytes of 4)";
  // The prefix goes in front of the tool's command line: empty for the named file, or a cat into
  // the pipe. Both rounds write the same names, hence the -f.
  for (const char* how : {"", "cat cut.pcm | "}) {
    SCOPED_TRACE(how);
    const bool piped = how[0] != '\0';
    const std::string input = piped ? "-" : "cut.pcm";
    const ToolResult coded =
        run_shell(how + tool() + " encode -q -f --raw " + input + " -o cut.qrt");
    EXPECT_EQ(coded.exit_code, 8);
    EXPECT_EQ(coded.errors,
              "quartet: " + std::string(piped ? "standard input" : "cut.pcm") + ": " + cut + "\n");
    ASSERT_EQ(run("decode -q -f cut.qrt -o cut.wav").exit_code, 0);
    // The decoded start must equal that of the uncut input, so the stray bytes leave no trace in
    // the whole frames.
    EXPECT_EQ(first_frames(read_audio_file(path("cut.wav")), 3000).samples, whole.samples);
    const ToolResult strict =
        run_shell(how + tool() + " encode -q -f --strict --raw " + input + " -o strict.qrt");
    EXPECT_EQ(strict.exit_code, 8);
    EXPECT_FALSE(std::filesystem::exists(path("strict.qrt")));
  }
}

// One second goes in as 48000 frames and must come out as 44100. There is no -q here, since the
// note about resampling is part of the check.
TEST_F(ToolTest, RawMonoAtAnotherRateIsResampled) {
  write_raw(path("voice.raw"), sine(48000, 1, 48000, 1000.0));
  const ToolResult encoded = run("encode --raw-rate 48000 --raw-channels 1 voice.raw -o voice.qrt");
  ASSERT_EQ(encoded.exit_code, 0) << encoded.errors;
  EXPECT_EQ(first_line(encoded.errors),
            "quartet: voice.raw: note: resampled from 48000 Hz to 44100 Hz\n");
  ASSERT_EQ(run("decode -q voice.qrt").exit_code, 0);
  const Audio decoded = read_audio_file(path("voice.wav"));
  EXPECT_EQ(decoded.channels, 1);
  EXPECT_EQ(decoded.frames(), 44100);
}

TEST_F(ToolTest, SurroundIsMixedDownOnlyWhenAsked) {
  // 5.1 with the music on the front pair only: the mix keeps it, scaled so that no sum can clip.
  const Audio front = music_like(30000, 2, 44100);
  Audio surround{44100, 6, std::vector<int16_t>(size_t(30000 * 6))};
  // Only channels 0 and 1 of each six are filled, the rest staying zero: the right sample of frame
  // 1 moves from index 3 to index 7.
  for (int64_t i = 0; i < 30000; ++i)
    for (int c = 0; c < 2; ++c)
      surround.samples[size_t(i * 6 + c)] = front.samples[size_t(i * 2 + c)];
  write_audio_file(path("surround.wav"), surround);

  const ToolResult refused = run("encode -q surround.wav");
  EXPECT_EQ(refused.exit_code, 5);
  EXPECT_EQ(refused.errors,
            "quartet: surround.wav: 6 channels are not supported (only 1 or 2; --downmix mixes "
            "more to stereo)\n");

  const ToolResult mixed = run("encode --downmix surround.wav");
  ASSERT_EQ(mixed.exit_code, 0) << mixed.errors;
  EXPECT_EQ(first_line(mixed.errors),
            "quartet: surround.wav: note: mixed 6 channels down to stereo\n");
  ASSERT_EQ(run("decode -q surround.qrt -o out.wav").exit_code, 0);
  const Audio decoded = read_audio_file(path("out.wav"));
  ASSERT_EQ(decoded.channels, 2);
  ASSERT_EQ(decoded.frames(), 30000);
  // The expected mix is the front pair times about 0.414, so a sample of 10000 becomes 4142.
  // Comparing with the unscaled front would not do: the error would be about 0.586 of the signal,
  // a ratio of only some 4.6 dB, below the 6 dB asked for.
  Audio scaled = front;
  const double gain =
      1.0 / (1.0 + std::sqrt(2.0));  // 1 / (front + centre + side weights of one side)
  for (int16_t& s : scaled.samples) s = int16_t(std::lrint(s * gain));
  EXPECT_GT(snr_db(scaled, decoded), 6.0);
}

}  // namespace
}  // namespace quartet::test
