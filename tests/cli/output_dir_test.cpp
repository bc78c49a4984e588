// Outputs under one directory (-d): each input's name as given, directories
// made as needed, nothing written outside it; -o refuses a directory.
#include <filesystem>

#include "cli_fixture.h"

namespace quartet::test {
namespace {

// Runs the tool with -d on a small tree of WAV files and checks which paths exist afterwards. The
// fixture writes the tree once the base SetUp has run. The plain tests name files from that tree;
// the parameterised ones start the tool inside music/, so that a `..` can lead out of its current
// directory.
class OutputDir : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    std::filesystem::create_directories(dir_ / "music/live");
    for (const char* name : {"top.wav", "music/live/song.wav", "music/b.wav"})
      write_audio_file(path(name), music_like(3000, 2, 44100));
  }
};

TEST_F(OutputDir, KeepsTheNamesGivenAndMakesTheDirectories) {
  // The leading `./` is dropped and `live/..` cancels out, so ./music/live/../b.wav gives
  // music/b.qrt below out/coded.
  const ToolResult encoded =
      run("encode -q -d out/coded top.wav music/live/song.wav ./music/live/../b.wav");
  ASSERT_EQ(encoded.exit_code, 0) << encoded.errors;
  for (const char* name :
       {"out/coded/top.qrt", "out/coded/music/live/song.qrt", "out/coded/music/b.qrt"})
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "music/live/song.qrt"));  // not beside the input

  // The whole name given is kept, out/coded included, so the file lands in
  // back/out/coded/music/live and not in back/music/live.
  const ToolResult decoded = run("decode -q --output-dir back out/coded/music/live/song.qrt");
  ASSERT_EQ(decoded.exit_code, 0) << decoded.errors;
  EXPECT_EQ(read_audio_file(path("back/out/coded/music/live/song.wav")).frames(), 3000);
}

// A name from the root is kept below DIR without its leading '/'.
TEST_F(OutputDir, ANameFromTheRootStaysBelowTheDirectory) {
  const ToolResult encoded = run("encode -q -d out " + path("top.wav"));
  ASSERT_EQ(encoded.exit_code, 0) << encoded.errors;
  // relative_path() drops the root; joining an absolute path with `/` would discard dir_/out and
  // look beside the input instead.
  EXPECT_TRUE(std::filesystem::is_regular_file(
      dir_ / "out" / std::filesystem::path(path("top.qrt")).relative_path()));
}

struct Refusal {
  const char* args;
  const char* says;
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.args; }

class OutputDirRefusal : public OutputDir, public ::testing::WithParamInterface<Refusal> {};

// Refused with exit code 2 and one line; the other inputs are still done,
// and nothing appears outside the directory.
TEST_P(OutputDirRefusal, SaysWhy) {
  const Refusal c = GetParam();
  // Started in music/, where ../top.wav is outside. Standard input is real audio, so that `-` is
  // refused for lack of a name and not for its content.
  const ToolResult result = run_shell("cd music && " + tool() + " " + c.args + " < ../top.wav");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.errors, c.says);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "top.qrt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "music/top.qrt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputDirRefusal,
    ::testing::Values(
        Refusal{"encode -q -d out ../top.wav b.wav",
                "quartet: ../top.wav: its name leads out of the output directory; give it from "
                "within the current directory\n"},
        Refusal{"encode -q -d out live/../../top.wav",
                "quartet: live/../../top.wav: its name leads out of the output directory; give it "
                "from within the current directory\n"},
        Refusal{"encode -q -d out -",
                "quartet: standard input: it has no name to keep under the output directory (name "
                "its output with -o)\n"},
        Refusal{"encode -q -o live b.wav",
                "quartet: encode: -o live names a directory; -o names a file, -d DIR a directory "
                "for the outputs\n"},
        Refusal{"decode -q -o new/ b.qrt",
                "quartet: decode: -o new/ names a directory; -o names a file, -d DIR a directory "
                "for the outputs\n"},
        Refusal{"encode -q -o x.qrt -d out b.wav",
                "quartet: encode: -o names one output and -d a directory for them; give one\n"}));

TEST_F(OutputDir, TheOthersAreDoneBesideARefusal) {
  // The refused input comes first, so stopping at it would leave b.qrt unmade; the exit code stays
  // 2 although the last input succeeded.
  const ToolResult result =
      run_shell("cd music && " + tool() + " encode -q -d out ../top.wav b.wav");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "music/out/b.qrt"));
}

// A directory that cannot be made fails that file, naming the cause.
TEST_F(OutputDir, ADirectoryThatCannotBeMadeFailsTheFile) {
  write_file(path("blocker"), "a file, not a directory");
  const ToolResult result = run("encode -q -d blocker top.wav");
  EXPECT_EQ(result.exit_code, 7);
  // rfind from position 0 matches only a prefix; the system's own wording of the cause follows and
  // is left open.
  EXPECT_EQ(first_line(result.errors)
                .rfind("quartet: blocker/top.qrt: cannot create the directory blocker: ", 0),
            0u)
      << result.errors;
}

}  // namespace
}  // namespace quartet::test
