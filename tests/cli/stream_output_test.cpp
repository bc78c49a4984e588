// Standard output as the tool finds it: opened for appending it is a stream,
// since appended writes land at the end whatever the position; and a write
// that fails there fails the command.
#include "cli_fixture.h"

namespace quartet::test {
namespace {

class StreamOutput : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write_audio_file(path("in.wav"), music_like(30000, 2, 44100));
    ASSERT_EQ(run("encode -q in.wav coded.qrt").exit_code, 0);
  }
};

TEST_F(StreamOutput, AppendedCodedFileReadsBack) {
  const ToolResult appended = run("encode -q in.wav - >> appended.qrt");
  ASSERT_EQ(appended.exit_code, 0) << appended.errors;
  // The same frames as a file written in place, behind a streamed header.
  const std::string bytes = read_file(path("appended.qrt")), whole = read_file(path("coded.qrt"));
  EXPECT_EQ(bytes.substr(88), whole.substr(88));
  const ToolResult decoded = run("decode -q appended.qrt out.wav");
  EXPECT_EQ(decoded.exit_code, 0);
  EXPECT_EQ(decoded.errors, "");
  EXPECT_EQ(read_audio_file(path("out.wav")).frames(), 30000);
}

TEST_F(StreamOutput, AppendedWavReadsBack) {
  const ToolResult appended = run("decode -q coded.qrt - >> appended.wav");
  ASSERT_EQ(appended.exit_code, 0) << appended.errors;
  ASSERT_EQ(run("decode -q coded.qrt whole.wav").exit_code, 0);
  const Audio audio = read_audio_file(path("appended.wav"));
  EXPECT_EQ(audio.samples, read_audio_file(path("whole.wav")).samples);
}

struct FullCase {
  const char* name;
  const char* args;
};

void PrintTo(const FullCase& c, std::ostream* out) { *out << c.name; }

class FullOutput : public StreamOutput, public ::testing::WithParamInterface<FullCase> {};

TEST_P(FullOutput, FailsWithOneLine) {
  const ToolResult result = run(std::string(GetParam().args) + " > /dev/full");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors, "quartet: standard output: write failed: No space left on device\n");
}

INSTANTIATE_TEST_SUITE_P(Commands, FullOutput,
                         ::testing::Values(FullCase{"Info", "info coded.qrt"},
                                           FullCase{"InfoJson", "info --json coded.qrt"},
                                           FullCase{"Help", "--help"},
                                           FullCase{"CommandHelp", "decode --help"},
                                           FullCase{"Version", "--version"},
                                           FullCase{"Encode", "encode -q in.wav -"},
                                           FullCase{"Decode", "decode -q coded.qrt -"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quartet::test
