// A command cut short leaves nothing behind: an allocation that fails at any
// point is one line and exit code 1, and even a kill finds no file to leave.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli_fixture.h"

extern char **environ;

namespace quartet::test {
namespace {

class CutShort : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write_audio_file(path("in.wav"), music_like(20000, 2, 44100));
    write_audio_file(path("other.wav"), music_like(10000, 1, 44100));
    ASSERT_EQ(run("encode -q in.wav coded.qrt").exit_code, 0);
  }
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool PRELOAD_WORKS = false;  // the sanitizer's runtime must come first
#else
constexpr bool PRELOAD_WORKS = true;
#endif

TEST_F(CutShort, EveryFailedAllocationIsOneLineAndLeavesNoOutput) {
  if (!PRELOAD_WORKS) GTEST_SKIP() << "preloading does not mix with a sanitizer";
  for (const char *args : {"encode -q in.wav out.qrt", "encode -q -j 2 in.wav other.wav",
                           "decode -q coded.qrt out.wav", "info coded.qrt > info.txt"}) {
    const std::vector<std::string> before = listing();
    bool finished = false;
    for (int n = 1; n < 20000 && !finished; n += 1 + n / 8) {
      const ToolResult result =
          run_shell("QUARTET_TEST_FAIL_NEW_AT=" + std::to_string(n) +
                    " LD_PRELOAD='" QUARTET_FAIL_NEW_SHIM "' " + tool() + " " + args);
      finished = result.exit_code == 0;
      if (finished) break;
      EXPECT_EQ(result.exit_code, 1) << args << ", allocation " << n;
      EXPECT_EQ(result.errors, "quartet: out of memory\n") << args << ", allocation " << n;
      std::vector<std::string> after = listing();
      std::erase(after, "info.txt");  // the shell creates it
      EXPECT_EQ(after, before) << args << ", allocation " << n;
    }
    EXPECT_TRUE(finished) << args;
    for (const char *name : {"out.qrt", "in.qrt", "other.qrt"}) std::filesystem::remove(path(name));
    std::filesystem::remove(path("out.wav"));
    std::filesystem::remove(path("info.txt"));
  }
}

// The codec's own allocations fail one by one: each says out of memory, in
// the line that names the file, and leaves nothing behind.
TEST_F(CutShort, TheCodecRunningOutOfMemorySaysSo) {
  if (!PRELOAD_WORKS) GTEST_SKIP() << "preloading does not mix with a sanitizer";
  struct Case {
    const char *args, *line;
  };
  const Case cases[] = {
      {"encode -q in.wav -o out.qrt",
       "quartet: in.wav: the encoder refused to start (out of memory, 0x8007000E)\n"},
      {"encode -q -b 33 --encoder reference other.wav -o out.qrt",
       "quartet: other.wav: the encoder refused to start (out of memory, 0x8007000E)\n"},
      {"decode -q coded.qrt -o out.wav",
       "quartet: coded.qrt: the decoder refused to start (out of memory, 0x8007000E)\n"},
  };
  for (const Case &c : cases) {
    const std::vector<std::string> before = listing();
    int n = 1;
    for (; n < 1000; ++n) {
      const ToolResult result =
          run_shell("QUARTET_TEST_FAIL_CALLOC_AT=" + std::to_string(n) +
                    " LD_PRELOAD='" QUARTET_FAIL_CALLOC_SHIM "' " + tool() + " " + c.args);
      if (result.exit_code == 0) break;
      EXPECT_EQ(result.exit_code, 1) << c.args << ", allocation " << n;
      EXPECT_EQ(result.errors, c.line) << c.args << ", allocation " << n;
      EXPECT_EQ(listing(), before) << c.args << ", allocation " << n;
    }
    EXPECT_GT(n, 50) << c.args;  // the codec's allocations, not the end of the file's
    std::filesystem::remove(path("out.qrt"));
    std::filesystem::remove(path("out.wav"));
  }
}

// True once the process has a descriptor open on a file in `dir`.
bool has_file_open_in(pid_t pid, const std::string &dir) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(dir + "/", 0) == 0 && target.find("in.wav") == std::string::npos)
      return true;
  }
  return false;
}

TEST_F(CutShort, KillWhileWritingLeavesNoFile) {
  const std::vector<std::string> before = listing();
  int feed[2];
  ASSERT_EQ(pipe(feed), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, feed[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, feed[1]);
  const std::string tool_path = QUARTET_CLI_PATH, out = path("out.qrt");
  char *argv[] = {const_cast<char *>(tool_path.c_str()),
                  const_cast<char *>("encode"),
                  const_cast<char *>("-q"),
                  const_cast<char *>("-"),
                  const_cast<char *>(out.c_str()),
                  nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, tool_path.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(feed[0]);
  // A header and some audio; the pipe stays open, so the tool waits for more.
  const std::string wav = read_file(path("in.wav"));
  ASSERT_EQ(write(feed[1], wav.data(), 20000), 20000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!has_file_open_in(pid, dir_.string()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(has_file_open_in(pid, dir_.string()));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(feed[1]);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(listing(), before);
}

}  // namespace
}  // namespace quartet::test
