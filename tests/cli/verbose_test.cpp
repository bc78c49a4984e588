// -v says what was chosen for each file: the encoder, the stereo mode of each
// stream, the resampling, and the tags the output holds.
#include "cli_fixture.h"

namespace quartet::test {
namespace {

// Each of `lines` in `text`, in order.
void expect_lines(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = text.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos)
        << "'" << line << "' missing after offset " << at << " in:\n"
        << text;
    at = found + line.size();
  }
}

TEST_F(ToolTest, VerboseSaysWhatWasChosen) {
  write_audio_file(path("pair.wav"), music_like(6000, 2, 44100));
  write_audio_file(path("voice.wav"), music_like(6000, 1, 48000));
  const ToolResult encoded = run("encode -v -j 1 -b 94 pair.wav voice.wav --title T --album L");
  ASSERT_EQ(encoded.exit_code, 0) << encoded.errors;
  expect_lines(encoded.errors,
               {"quartet: pair.wav: encoder: perceptual, 94 kbit/s",
                "quartet: pair.wav: stereo: joint (the encoder's choice at 94 kbit/s)",
                "quartet: pair.wav: resampling: none (the input is at 44100 Hz)",
                "quartet: pair.wav: tags written: title, album",
                "quartet: voice.wav: encoder: perceptual, 94 kbit/s",
                "quartet: voice.wav: stereo: none (mono)",
                "quartet: voice.wav: resampling: 48000 Hz to 44100 Hz (libsoxr, high quality)",
                "quartet: voice.wav: tags written: title, album"});

  const ToolResult chosen = run("encode -v -f --encoder reference --stereo separate pair.wav");
  ASSERT_EQ(chosen.exit_code, 0) << chosen.errors;
  expect_lines(chosen.errors, {"quartet: pair.wav: encoder: reference, 132 kbit/s",
                               "quartet: pair.wav: stereo: separate (--stereo)",
                               "quartet: pair.wav: tags written: none"});

  // AIFF holds no album: the tags written are those the output keeps.
  ASSERT_EQ(run("encode -q -f pair.wav --title T --album L").exit_code, 0);
  const ToolResult decoded = run("decode -v --reference pair.qrt -o pair.aiff");
  ASSERT_EQ(decoded.exit_code, 0) << decoded.errors;
  expect_lines(decoded.errors,
               {"quartet: pair.qrt: decoding: reference (bit for bit as the library's exported "
                "functions)",
                "quartet: pair.qrt: stereo: joint (as the stream was coded)",
                "quartet: pair.qrt: tags written: title"});

  // Without -v none of it.
  const ToolResult plain = run("decode -f pair.qrt -o pair.aiff");
  EXPECT_EQ(plain.errors.find("stereo:"), std::string::npos) << plain.errors;
}

}  // namespace
}  // namespace quartet::test
