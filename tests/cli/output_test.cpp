// Where the output goes wrong: a full device names its cause, binary data is
// not sent to a terminal, and a coded file with an audio name is warned about.
#include <filesystem>

#include "cli_fixture.h"

namespace quartet::test {
namespace {

// Drives the tool into outputs that fail or mislead and checks its exit code and messages. The
// fixture prepares one input for each direction, in.wav for encoding and coded.qrt for decoding.
// The full-device cases run from a table; the other tests build their own commands.
class Output : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write_audio_file(path("in.wav"), music_like(20000, 2, 44100));
    ASSERT_EQ(run("encode -q in.wav coded.qrt").exit_code, 0);
  }
};

struct FullCase {
  const char* args;
  const char* message;
};

class FullDevice : public Output, public ::testing::WithParamInterface<FullCase> {};

TEST_P(FullDevice, WriteFailureNamesItsCause) {
  // Every write to this Linux device fails as if the disk were full; where it is lacking the cases
  // are skipped.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // The decoder chooses its format by the output's extension, so the device is reached through
  // names ending in .wav and .flac; the messages then carry these names, not /dev/full.
  std::filesystem::create_symlink("/dev/full", path("full.wav"));
  std::filesystem::create_symlink("/dev/full", path("full.flac"));
  const ToolResult result = run(GetParam().args);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors, std::string(GetParam().message) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDevice,
    ::testing::Values(FullCase{"encode -q in.wav -o /dev/full",
                               "quartet: /dev/full: write failed: No space left on device"},
                      FullCase{"encode -q in.wav - > /dev/full",
                               "quartet: standard output: write failed: No space left on device"},
                      FullCase{"decode -q coded.qrt full.wav",
                               "quartet: full.wav: write failed: No space left on device"},
                      FullCase{"decode -q coded.qrt full.flac",
                               "quartet: full.flac: write failed: No space left on device"},
                      FullCase{"decode -q coded.qrt - > /dev/full",
                               "quartet: standard output: write failed: No space left on device"}));

TEST_F(Output, BinaryDataIsNotWrittenToATerminal) {
  // `script` gives the tool a terminal as its standard output.
  for (const char* args : {"encode in.wav -", "decode coded.qrt -"}) {
    // -e hands on the tool's exit code and -c names the command; the log goes to /dev/null. The
    // terminal carries standard output and standard error alike, so the message is sought in
    // tty.txt.
    const ToolResult result =
        run_shell("script -qec \"" + tool() + " " + args + "\" /dev/null > tty.txt");
    EXPECT_EQ(result.exit_code, 2) << args;
    const std::string said = read_file(path("tty.txt"));
    EXPECT_NE(
        said.find("quartet: standard output: is a terminal; redirect it or name an output file"),
        std::string::npos)
        << said;
    EXPECT_LT(said.size(), 200u) << args;  // the message alone, no coded data
  }
}

TEST_F(Output, CodedFileWithAnAudioNameIsWarnedAbout) {
  // out.FLAC shows that case does not matter; out.mp3 is warned about although the decoder writes
  // no such file.
  for (const char* name : {"out.wav", "out.FLAC", "out.mp3"}) {
    const ToolResult result = run(std::string("encode -q in.wav -o ") + name);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.errors,
              std::string("quartet: ") + name +
                  ": warning: a quartet file with an audio file's name: other programs will "
                  "misread it (name it .qrt)\n");
    EXPECT_TRUE(std::filesystem::exists(path(name)));
  }
  EXPECT_EQ(run("encode -q in.wav out.qrt").errors, "");
}

TEST_F(Output, ExistingFileOfTheLongestNameIsReplacedUnderForce) {
  // 251 + 4 = 255 bytes, the usual limit for one name on Linux, so a temporary name made by adding
  // to this one could not be created.
  const std::string stem(251, 'n');  // with the extension, the longest name there is
  for (const std::string& args :
       {"encode -q in.wav -o " + stem + ".qrt", "decode -q coded.qrt -o " + stem + ".wav"}) {
    // Creates the file that the forced run then has to replace.
    ASSERT_EQ(run(args).exit_code, 0) << args;
    const ToolResult forced = run(args + " -f");
    EXPECT_EQ(forced.exit_code, 0) << args;
    EXPECT_EQ(forced.errors, "") << args;
  }
  EXPECT_EQ(read_audio_file(path(stem + ".wav")).frames(), 20000);
}

}  // namespace
}  // namespace quartet::test
