// Several files on a terminal get one progress line for the whole run: files
// done, audio done, speed and time left; off a terminal, or with -q, none.
#include "cli_fixture.h"

namespace quartet::test {
namespace {

class BatchProgressLine : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
      write_audio_file(path(name), music_like(44100, 2, 44100));
  }
  // What a terminal shows for `args`; `script` gives the tool one.
  std::string on_terminal(const std::string& args) {
    EXPECT_EQ(
        run_shell("script -qec \"" + tool() + " " + args + "\" /dev/null > tty.txt").exit_code, 0);
    return read_file(path("tty.txt"));
  }
};

TEST_F(BatchProgressLine, OneLineForTheRunOnATerminal) {
  const std::string shown = on_terminal("encode -j 1 a.wav b.wav c.wav");
  // Redrawn as each file ends, over itself, before the summaries.
  for (const char* line : {"\r1/3 files  0:01  ", "\r2/3 files  0:02  ", "\r3/3 files  0:03  "})
    EXPECT_NE(shown.find(line), std::string::npos) << line << " in:\n" << shown;
  EXPECT_NE(shown.find("x  0:"), std::string::npos) << shown;  // speed, then time left
  // Each message starts on a cleared line, never after the progress line.
  const std::string cleared = "\r" + std::string(60, ' ') + "\r";
  EXPECT_NE(shown.find(cleared + "quartet: encoded b.wav -> b.qrt"), std::string::npos) << shown;
  EXPECT_NE(shown.find(cleared + "quartet: 3 encoded"), std::string::npos) << shown;
  for (size_t at = shown.find("quartet:"); at != std::string::npos;
       at = shown.find("quartet:", at + 1))
    EXPECT_TRUE(at == 0 || shown[at - 1] == '\r' || shown[at - 1] == '\n') << shown;
}

TEST_F(BatchProgressLine, NoneWithQuietOrOffATerminal) {
  ASSERT_EQ(run("encode -q a.wav b.wav c.wav").exit_code, 0);
  EXPECT_EQ(on_terminal("decode -q -j 1 -d out a.qrt b.qrt c.qrt").find("files"),
            std::string::npos);
  const ToolResult piped = run("encode -f -j 1 a.wav b.wav c.wav");
  ASSERT_EQ(piped.exit_code, 0) << piped.errors;
  EXPECT_EQ(piped.errors.find("files"), std::string::npos) << piped.errors;
  EXPECT_EQ(piped.errors.find('\r'), std::string::npos) << piped.errors;
}

}  // namespace
}  // namespace quartet::test
