// An output named through a link is written where the link leads and the
// link stays; a descriptor (/dev/stdout, /dev/fd/1), a pipe or a device is
// written directly and never replaced. The links to system files are made
// here, so that a fault replaces a link in the scratch directory, never
// the system's /dev.
#include <sys/stat.h>

#include <filesystem>

#include "cli_fixture.h"

namespace quartet::test {
namespace {

namespace fs = std::filesystem;

class OutputLinks : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write_audio_file(path("in.wav"), music_like(20000, 2, 44100));
    ASSERT_EQ(run("encode -q in.wav expected.qrt").exit_code, 0);
    ASSERT_EQ(run("decode -q expected.qrt expected.wav").exit_code, 0);
    // What the tool writes into a pipe (no sizes to fill in afterwards).
    ASSERT_EQ(run_shell(tool() + " encode -q in.wav - | cat > piped.qrt").exit_code, 0);
    ASSERT_EQ(run_shell(tool() + " decode -q expected.qrt - | cat > piped.wav").exit_code, 0);
  }

  bool is_link_to(const std::string& name, const std::string& to) const {
    return fs::is_symlink(path(name)) && fs::read_symlink(path(name)) == to;
  }
};

struct LinkCase {
  const char* link;    // the name given to the tool
  const char* to;      // what the link holds
  const char* target;  // where the file is then, from the scratch directory
};

TEST_F(OutputLinks, ALinkIsWrittenThroughAndKept) {
  fs::create_directories(path("sub/inner"));
  fs::create_directory_symlink("sub/inner", path("inner"));
  const LinkCase cases[] = {
      {"link.qrt", "old.qrt", "old.qrt"},
      {"sub/up.qrt", "../old.qrt", "old.qrt"},          // relative to the link's directory
      {"chain.qrt", "sub/up.qrt", "old.qrt"},           // a link to a link
      {"inner/up.qrt", "../deep.qrt", "sub/deep.qrt"},  // ".." after the directory's link
      {"abs.qrt", "", "old.qrt"},                       // absolute (filled in below)
  };
  for (const LinkCase& c : cases) {
    const std::string to = *c.to ? std::string(c.to) : path(c.target);
    fs::remove(path(c.link));
    fs::create_symlink(to, path(c.link));
    write_file(path(c.target), "an older file");
    const ToolResult kept = run(std::string("encode -q in.wav -o ") + c.link);
    EXPECT_EQ(kept.exit_code, 6) << c.link;
    EXPECT_EQ(kept.errors,
              std::string("quartet: ") + c.link + ": already exists (use --force to overwrite)\n");
    const ToolResult forced = run(std::string("encode -q -f in.wav -o ") + c.link);
    EXPECT_EQ(forced.exit_code, 0) << c.link;
    EXPECT_EQ(forced.errors, "") << c.link;
    EXPECT_TRUE(is_link_to(c.link, to)) << c.link;
    EXPECT_TRUE(read_file(path(c.target)) == read_file(path("expected.qrt"))) << c.link;
  }
  // Links in a circle lead nowhere.
  fs::create_symlink("round.qrt", path("about.qrt"));
  fs::create_symlink("about.qrt", path("round.qrt"));
  const ToolResult loop = run("encode -q -f in.wav -o round.qrt");
  EXPECT_EQ(loop.exit_code, 7);
  EXPECT_EQ(loop.errors, "quartet: round.qrt: cannot create: Too many levels of symbolic links\n");
  EXPECT_TRUE(is_link_to("round.qrt", "about.qrt"));

  // A decoded file the same way; a link to nothing yet makes the file it names.
  fs::create_symlink("made.wav", path("new.wav"));
  const ToolResult decoded = run("decode -q expected.qrt -o new.wav");
  EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
  EXPECT_TRUE(is_link_to("new.wav", "made.wav"));
  EXPECT_TRUE(read_file(path("made.wav")) == read_file(path("expected.wav")));
}

TEST_F(OutputLinks, ADescriptorIsWrittenDirectly) {
  fs::create_symlink("/dev/stdout", path("stdout.qrt"));
  fs::create_symlink("/dev/stdout", path("stdout.wav"));
  for (const std::string name : {"stdout.qrt", "/dev/fd/1", "/proc/self/fd/1"}) {
    for (const char* force : {"", "-f "}) {
      fs::remove(path("out.qrt"));
      const ToolResult result =
          run("encode -q " + std::string(force) + "in.wav -o " + name + " > out.qrt");
      EXPECT_EQ(result.exit_code, 0) << name << " " << force;
      EXPECT_EQ(result.errors, "") << name << " " << force;
      EXPECT_TRUE(read_file(path("out.qrt")) == read_file(path("expected.qrt"))) << name;
    }
  }
  // Written where the descriptor stands, as standard output is.
  write_file(path("log"), "before\n");
  write_file(path("stdout-log"), "before\n");
  EXPECT_EQ(run("encode -q in.wav -o stdout.qrt >> log").exit_code, 0);
  EXPECT_EQ(run("encode -q in.wav - >> stdout-log").exit_code, 0);
  EXPECT_TRUE(read_file(path("log")) == read_file(path("stdout-log")));
  // A seekable descriptor gets the whole WAV; a pipe the pipe's.
  EXPECT_EQ(run("decode -q -f expected.qrt -o stdout.wav > out.wav").exit_code, 0);
  EXPECT_TRUE(read_file(path("out.wav")) == read_file(path("expected.wav")));
  EXPECT_EQ(run_shell(tool() + " decode -q expected.qrt -o stdout.wav | cat > out.wav").exit_code,
            0);
  EXPECT_TRUE(read_file(path("out.wav")) == read_file(path("piped.wav")));
  EXPECT_TRUE(is_link_to("stdout.qrt", "/dev/stdout"));
  EXPECT_TRUE(is_link_to("stdout.wav", "/dev/stdout"));

  // A terminal behind the descriptor is refused as standard output is.
  const ToolResult tty =
      run_shell("script -qec \"" + tool() + " encode in.wav -o stdout.qrt\" /dev/null > tty.txt");
  EXPECT_EQ(tty.exit_code, 2);
  const std::string said = read_file(path("tty.txt"));
  EXPECT_NE(said.find("quartet: stdout.qrt: is a terminal; redirect it or name an output file"),
            std::string::npos)
      << said;
  EXPECT_LT(said.size(), 200u);
}

TEST_F(OutputLinks, APipeOrADeviceIsWrittenDirectly) {
  ASSERT_EQ(mkfifo(path("fifo.qrt").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(path("fifo.wav").c_str(), 0600), 0);
  fs::create_symlink("fifo.qrt", path("to-fifo.qrt"));
  struct PipeCase {
    const char* args;
    const char* fifo;
    const char* expected;
  };
  for (const PipeCase& c :
       {PipeCase{"encode -q in.wav -o fifo.qrt", "fifo.qrt", "piped.qrt"},
        PipeCase{"encode -q -f in.wav -o fifo.qrt", "fifo.qrt", "piped.qrt"},
        PipeCase{"encode -q -f in.wav -o to-fifo.qrt", "fifo.qrt", "piped.qrt"},
        PipeCase{"decode -q -f expected.qrt -o fifo.wav", "fifo.wav", "piped.wav"}}) {
    fs::remove(path("got"));
    // The reader gives up when no writer comes.
    const ToolResult result = run_shell("timeout 20 cat " + std::string(c.fifo) + " > got & " +
                                        tool() + " " + c.args + "; code=$?; wait; exit $code");
    EXPECT_EQ(result.exit_code, 0) << c.args;
    EXPECT_EQ(result.errors, "") << c.args;
    EXPECT_TRUE(read_file(path("got")) == read_file(path(c.expected))) << c.args;
    struct stat info;
    ASSERT_EQ(lstat(path(c.fifo).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << c.args;
  }
  EXPECT_TRUE(is_link_to("to-fifo.qrt", "fifo.qrt"));

  fs::create_symlink("/dev/null", path("null.qrt"));
  fs::create_symlink("/dev/null", path("null.wav"));
  for (const char* args : {"encode -q in.wav -o null.qrt", "encode -q -f in.wav -o null.qrt",
                           "decode -q -f expected.qrt -o null.wav"}) {
    const ToolResult result = run(args);
    EXPECT_EQ(result.exit_code, 0) << args;
    EXPECT_EQ(result.errors, "") << args;
  }
  EXPECT_TRUE(is_link_to("null.qrt", "/dev/null"));
  EXPECT_TRUE(is_link_to("null.wav", "/dev/null"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace quartet::test
