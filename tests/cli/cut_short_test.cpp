// A command cut short leaves nothing behind: an allocation that fails at any
// point is one line and exit code 1, even a kill finds no file to leave, an
// interrupt removes what was begun (and one the caller ignores stays
// ignored), and a file-size limit is a write failure like any other.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"

extern char** environ;

namespace quartet::test {
namespace {

// Gives each test a stereo and a mono source and one coded file, which together serve the encode,
// decode and info commands.
class CutShort : public ToolTest {
 protected:
  void SetUp() override {
    // Must come first: it creates the directory that path() and run() use.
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
  for (const char* args : {"encode -q in.wav out.qrt", "encode -q -j 2 in.wav other.wav",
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
    for (const char* name : {"out.qrt", "in.qrt", "other.qrt"}) std::filesystem::remove(path(name));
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
  for (const Case& c : cases) {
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
bool has_file_open_in(pid_t pid, const std::string& dir) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(dir + "/", 0) == 0 && target.find("in.wav") == std::string::npos)
      return true;
  }
  return false;
}

// `quartet encode -q - out.qrt` on the write end of a pipe, once it has its
// output open (its signal handlers set). `ignored`: started with SIGINT,
// SIGTERM and SIGHUP ignored, as nohup and a script's background jobs start
// it; else with their defaults. `named_temp`: on a file system without
// unnamed files, so that there is a temporary file to remove.
struct PipedEncode {
  pid_t pid = 0;
  int feed = -1;
};

PipedEncode start_piped_encode(const std::string& out, const std::string& dir,
                               const std::string& wav, bool ignored, bool named_temp = false) {
  PipedEncode run;
  int feed[2];
  EXPECT_EQ(pipe(feed), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, feed[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, feed[1]);
  // An ignored signal is inherited through exec; a default one is set here.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal_number);
  struct sigaction ignore {
  }, saved[3];
  ignore.sa_handler = SIG_IGN;
  if (ignored) {
    for (int i = 0; int signal_number : {SIGINT, SIGTERM, SIGHUP})
      sigaction(signal_number, &ignore, &saved[i++]);
  } else {
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }
  const std::string tool_path = QUARTET_CLI_PATH;
  std::vector<char*> argv;
#if defined(QUARTET_CLI_EMULATOR)
  const std::string program = QUARTET_CLI_EMULATOR;  // which runs the tool
  argv.push_back(const_cast<char*>(program.c_str()));
#else
  const std::string program = tool_path;
#endif
  for (const char* word : {tool_path.c_str(), "encode", "-q", "-", out.c_str()})
    argv.push_back(const_cast<char*>(word));
  argv.push_back(nullptr);
  std::vector<std::string> settings;
  for (char** setting = environ; *setting; ++setting) settings.emplace_back(*setting);
  if (named_temp) {
    settings.emplace_back("QUARTET_TEST_NO_TMPFILE=1");
    settings.emplace_back("LD_PRELOAD=" QUARTET_SYSTEM_LIMITS_SHIM);
  }
  std::vector<char*> env;
  for (std::string& setting : settings) env.push_back(setting.data());
  env.push_back(nullptr);
  EXPECT_EQ(posix_spawn(&run.pid, program.c_str(), &actions, &attributes, argv.data(), env.data()),
            0);
  if (ignored)
    for (int i = 0; int signal_number : {SIGINT, SIGTERM, SIGHUP})
      sigaction(signal_number, &saved[i++], nullptr);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(feed[0]);
  run.feed = feed[1];
  // A header and some audio; the pipe stays open, so the tool waits for more.
  EXPECT_EQ(write(run.feed, wav.data(), 20000), 20000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!has_file_open_in(run.pid, dir) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(has_file_open_in(run.pid, dir));
  return run;
}

TEST_F(CutShort, KillWhileWritingLeavesNoFile) {
  const std::vector<std::string> before = listing();
  const PipedEncode run =
      start_piped_encode(path("out.qrt"), dir_.string(), read_file(path("in.wav")), false);
  kill(run.pid, SIGKILL);
  int status = 0;
  waitpid(run.pid, &status, 0);
  close(run.feed);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(listing(), before);
}

TEST_F(CutShort, AnInterruptRemovesThePartialFileUnlessItIsIgnored) {
  const std::string wav = read_file(path("in.wav"));
  ASSERT_EQ(run("decode -q coded.qrt expected.wav").exit_code, 0);
  const std::vector<std::string> before = listing();
  // The tool may be gone when the rest of the input is written.
  const auto pipe_signal = std::signal(SIGPIPE, SIG_IGN);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool ignored : {false, true}) {
      const PipedEncode encode =
          start_piped_encode(path("out.qrt"), dir_.string(), wav, ignored, PRELOAD_WORKS);
      kill(encode.pid, signal_number);
      const ssize_t rest = ssize_t(wav.size()) - 20000;
      const bool fed = write(encode.feed, wav.data() + 20000, size_t(rest)) == rest;
      close(encode.feed);
      int status = 0;
      waitpid(encode.pid, &status, 0);
      if (!ignored) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
        EXPECT_EQ(listing(), before) << signal_number;
        continue;
      }
      // Left ignored: the file is coded to its end.
      EXPECT_TRUE(fed) << signal_number;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal_number;
      EXPECT_EQ(run("decode -q -f out.qrt out.wav").exit_code, 0) << signal_number;
      EXPECT_TRUE(read_file(path("out.wav")) == read_file(path("expected.wav"))) << signal_number;
      std::filesystem::remove(path("out.qrt"));
      std::filesystem::remove(path("out.wav"));
    }
  }
  std::signal(SIGPIPE, pipe_signal);
}

// Past the file-size limit a write fails as on a full disk: one line, exit
// code 1, nothing left, also where the temporary file has a name (a file
// system without unnamed files).
TEST_F(CutShort, TheFileSizeLimitIsAWriteFailure) {
  write_audio_file(path("long.wav"), music_like(441000, 2, 44100));
  ASSERT_EQ(run("encode -q long.wav long.qrt").exit_code, 0);
  const std::vector<std::string> before = listing();
  std::vector<std::string> ways = {""};
  if (PRELOAD_WORKS)
    ways.push_back("QUARTET_TEST_NO_TMPFILE=1 LD_PRELOAD='" QUARTET_SYSTEM_LIMITS_SHIM "' ");
  for (const std::string& way : ways) {
    for (const char* output : {"out.qrt", "out.wav", "out.flac", "out.aiff"}) {
      const std::string input =
          std::string(output) == "out.qrt" ? "encode -q long.wav " : "decode -q long.qrt ";
      // 64 blocks: 32 or 64 KiB as the shell counts them, well short of any of these.
      const ToolResult result = run_shell("ulimit -f 64 && " + way + tool() + " " + input + output);
      EXPECT_EQ(result.exit_code, 1) << way << output;
      EXPECT_EQ(result.errors,
                "quartet: " + std::string(output) + ": write failed: File too large\n")
          << way << output;
      EXPECT_EQ(listing(), before) << way << output;
    }
  }
}

}  // namespace
}  // namespace quartet::test
