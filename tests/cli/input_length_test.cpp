// An input that stops before the length its header declares is encoded as far
// as it goes and reported as the decoder reports a cut stream; --strict keeps
// no output.
#include <sndfile.h>

#include "cli_fixture.h"

namespace quartet::test {
namespace {

// One input to cut: the name of the case, the file name the tool sees, the libsndfile format and
// sample rate to write it in, and whether it arrives through a pipe.
struct CutCase {
  const char* name;
  const char* file;
  int format;
  int32_t rate;
  bool through_pipe;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutInput : public ToolTest, public ::testing::WithParamInterface<CutCase> {
 protected:
  // Writes one second of stereo and keeps the first half of its bytes. The header survives and
  // still declares the full second, which is what makes the input end early.
  void SetUp() override {
    ToolTest::SetUp();
    const CutCase c = GetParam();
    write_audio_file(path("whole"), music_like(c.rate, 2, c.rate), c.format);
    const std::string whole = read_file(path("whole"));
    write_file(path(c.file), whole.substr(0, whole.size() / 2));
    std::filesystem::remove(path("whole"));
  }
  // Built for run_shell, as the piped form needs a shell. Both forms write out.qrt, so the tests
  // need not know how the input arrived.
  std::string command(const std::string& options) const {
    const std::string file = GetParam().file;
    if (GetParam().through_pipe)
      return "cat " + file + " | " + tool() + " encode -q " + options + " - out.qrt";
    return tool() + " encode -q " + options + " " + file + " out.qrt";
  }
  // The tool names an input given as "-" in words in its messages.
  std::string shown_name() const {
    return GetParam().through_pipe ? "standard input" : GetParam().file;
  }
};

// Half a second is left at any input rate, and the coded audio is at 44100 Hz, so one pair of
// bounds serves all cases: more than 20050 and fewer than 22060 frames. Decoding must exit with 0,
// as the coded file is itself complete.
TEST_P(CutInput, IsEncodedAsFarAsItGoesAndReported) {
  const ToolResult result = run_shell(command(""));
  EXPECT_EQ(result.exit_code, 8);
  EXPECT_EQ(result.errors, "quartet: " + shown_name() + ": the stream ends early\n");
  ASSERT_EQ(run("decode -q out.qrt out.wav").exit_code, 0);
  const int64_t frames = read_audio_file(path("out.wav")).frames();
  EXPECT_GT(frames, 44100 / 2 - 2000);
  EXPECT_LT(frames, 44100 / 2 + 10);
}

// The listing taken before the run holds the cut input, so equality shows both that no output is
// left and that the input is still there.
TEST_P(CutInput, FailsUnderStrictLeavingNothing) {
  const std::vector<std::string> before = listing();
  const ToolResult result = run_shell(command("--strict"));
  EXPECT_EQ(result.exit_code, 8);
  EXPECT_EQ(result.errors,
            "quartet: " + shown_name() + ": the stream ends early; no output written\n");
  EXPECT_EQ(listing(), before);
}

const CutCase CUTS[] = {
    {"WavFile", "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, false},
    {"WavPipe", "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, true},
    {"WavFileResampled", "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, false},
    {"WavPipeResampled", "cut.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 32000, true},
    {"AiffFile", "cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, false},
};

INSTANTIATE_TEST_SUITE_P(Inputs, CutInput, ::testing::ValuesIn(CUTS),
                         [](const auto& info) { return std::string(info.param.name); });

// Cut where the samples begin: not one of the declared frames is there.
class CutAtTheSamples : public ToolTest, public ::testing::WithParamInterface<CutCase> {};

// A stereo frame of 16-bit samples takes 2 * 2 bytes. Taking off all frames and giving back 3
// bytes leaves the header and less than one frame; at 44100 Hz that removes 176397 bytes.
TEST_P(CutAtTheSamples, IsReportedAndFailsUnderStrict) {
  const CutCase c = GetParam();
  const int64_t frames = c.rate;
  write_audio_file(path("whole"), music_like(frames, 2, c.rate), c.format);
  const std::string whole = read_file(path("whole"));
  write_file(path(c.file), whole.substr(0, whole.size() - size_t(frames) * 2 * 2 + 3));
  std::filesystem::remove(path("whole"));
  const std::vector<std::string> before = listing();
  // The strict run comes first, while no out.qrt exists, so the listing can show that it left
  // none.
  EXPECT_EQ(run(std::string("encode -q --strict ") + c.file + " out.qrt").exit_code, 8);
  EXPECT_EQ(listing(), before);
  const ToolResult result = run(std::string("encode -q ") + c.file + " out.qrt");
  EXPECT_EQ(result.exit_code, 8);
  EXPECT_EQ(result.errors, std::string("quartet: ") + c.file + ": the stream ends early\n");
}

// The formats must stay 16-bit, since the test reckons the size of the samples from that.
const CutCase HEADERS_ONLY[] = {
    {"Wav", "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, false},
    {"WavResampled", "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, false},
    {"Aiff", "cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, false},
};

INSTANTIATE_TEST_SUITE_P(Inputs, CutAtTheSamples, ::testing::ValuesIn(HEADERS_ONLY),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quartet::test
