// Several files in one call: each input names its own output, files run on
// several threads with the same results as one at a time, one failure does not
// stop the others, and `quartet test` checks without writing.
#include <sndfile.h>

#include <filesystem>

#include "cli_fixture.h"

namespace quartet::test {
namespace {

// Runs the command-line tool on several inputs at once and checks its exit codes, messages and
// output files. Set-up writes four sources of different lengths, formats and name shapes into the
// test's directory; the tests encode them, then decode or check the results. Some compare threaded
// runs byte for byte with a run using one job, also when threads cannot start. Others overwrite a
// frame in a coded file, cut it short or name a missing input, then look at how the failure is
// counted and whether the other files still come through.
class Batch : public ToolTest {
 protected:
  // This override hides the base version, so that one has to be called explicitly.
  void SetUp() override {
    ToolTest::SetUp();
    write_audio_file(path("a.wav"), music_like(20000, 2, 44100));
    write_audio_file(path("b.flac"), music_like(30000, 1, 44100),
                     SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    write_audio_file(path("noext"), music_like(5000, 2, 44100));
    std::filesystem::create_directory(path("sub.dir"));
    write_audio_file(path("sub.dir/c.wav"), music_like(10000, 2, 44100));
  }
};

TEST_F(Batch, EachInputNamesItsOwnOutput) {
  const ToolResult encoded = run("encode a.wav b.flac noext sub.dir/c.wav");
  ASSERT_EQ(encoded.exit_code, 0) << encoded.errors;
  for (const char* name : {"a.qrt", "b.qrt", "noext.qrt", "sub.dir/c.qrt"})
    EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
  // One line per file in any order, then the total.
  for (const char* line : {"quartet: encoded a.wav -> a.qrt: 0:00.454, 132 kbit/s, joint, ",
                           "quartet: encoded b.flac -> b.qrt: 0:00.680, 132 kbit/s, mono, ",
                           "quartet: encoded noext -> noext.qrt: ",
                           "quartet: encoded sub.dir/c.wav -> sub.dir/c.qrt: "})
    EXPECT_NE(encoded.errors.find(line), std::string::npos) << line << " in\n" << encoded.errors;
  // The lengths are summed over all inputs: 20000 + 30000 + 5000 + 10000 = 65000 frames, at 44100
  // Hz 1.474 s.
  EXPECT_NE(encoded.errors.find("quartet: 4 encoded: 0:01.474 of audio in "), std::string::npos)
      << encoded.errors;

  // Decoding next to the source would replace it: refused without --force.
  const ToolResult over_source = run("decode -q a.qrt");
  EXPECT_EQ(over_source.exit_code, 6);
  EXPECT_EQ(over_source.errors, "quartet: a.wav: already exists (use --force to overwrite)\n");
  // Under new names the outputs become x.wav and y.wav, which do not exist yet, so decoding needs
  // no --force.
  std::filesystem::rename(path("a.qrt"), path("x.qrt"));
  std::filesystem::rename(path("b.qrt"), path("y.qrt"));
  const ToolResult decoded = run("decode -q x.qrt y.qrt");
  ASSERT_EQ(decoded.exit_code, 0) << decoded.errors;
  EXPECT_EQ(decoded.errors, "");
  // The exact source length: decoding may not leave padding at either end.
  EXPECT_EQ(read_audio_file(path("x.wav")).frames(), 20000);
  EXPECT_EQ(read_audio_file(path("y.wav")).frames(), 30000);
  EXPECT_EQ(read_audio_file(path("y.wav")).channels, 1);
}

TEST_F(Batch, ThreadsGiveTheSameFilesAsOneAtATime) {
  std::vector<std::string> names;
  std::string inputs;
  for (int i = 0; i < 6; ++i) {
    names.push_back("f" + std::to_string(i));
    // Lengths from 8000 to 23000 frames, mono and stereo in turn, give the threads unequal work,
    // so files need not finish in the order given.
    write_audio_file(path(names.back() + ".wav"), music_like(8000 + 3000 * i, 1 + i % 2, 44100));
    inputs += " " + names.back() + ".wav";
  }
  ASSERT_EQ(run("encode -q -j 1" + inputs).exit_code, 0);
  std::vector<std::string> serial;
  for (const std::string& name : names) serial.push_back(read_file(path(name + ".qrt")));
  // -f is needed because the serial run's outputs are still there; they were read into memory
  // first.
  ASSERT_EQ(run("encode -q -f -j 4" + inputs).exit_code, 0);
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(read_file(path(names[i] + ".qrt")), serial[i]) << names[i];
  // With the sources gone, decoding needs no -f, and the WAV files measured below can only be the
  // decoder's.
  for (const std::string& name : names) std::filesystem::remove(path(name + ".wav"));
  ASSERT_EQ(run("decode -q -j 3 f0.qrt f1.qrt f2.qrt f3.qrt f4.qrt f5.qrt").exit_code, 0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(read_audio_file(path(names[i] + ".wav")).frames(), 8000 + 3000 * i);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool PRELOAD_WORKS = false;  // the sanitizer's runtime must come first
#else
constexpr bool PRELOAD_WORKS = true;
#endif

TEST_F(Batch, ThreadsThatCannotStartLeaveTheWorkToTheOthers) {
  if (!PRELOAD_WORKS) GTEST_SKIP() << "preloading does not mix with a sanitizer";
  std::string inputs, coded;
  // The sources are FLAC so that decoding, which writes f0.wav and so on, does not replace them.
  // Each round below then encodes the same audio again and can be compared with the serial
  // results.
  for (int i = 0; i < 6; ++i) {
    const std::string name = "f" + std::to_string(i);
    write_audio_file(path(name + ".flac"), music_like(8000 + 3000 * i, 1 + i % 2, 44100),
                     SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    inputs += " " + name + ".flac";
    coded += " " + name + ".qrt";
  }
  ASSERT_EQ(run("encode -q -j 1" + inputs).exit_code, 0);
  ASSERT_EQ(run("decode -q -j 1" + coded).exit_code, 0);
  std::vector<std::string> serial;
  for (int i = 0; i < 6; ++i)
    for (const char* extension : {".qrt", ".wav"})
      serial.push_back(read_file(path("f" + std::to_string(i) + extension)));
  // None of eight threads, or two of them, as under a memory limit.
  for (const char* started : {"0", "2"}) {
    // The assignments stand before the command, so they apply to this one run of the tool and not
    // to the test itself.
    const std::string limited = std::string("QUARTET_TEST_THREADS=") + started +
                                " LD_PRELOAD='" QUARTET_SYSTEM_LIMITS_SHIM "' ";
    for (const std::string& args : {"encode -f -j 8" + inputs, "decode -f -j 8" + coded}) {
      const ToolResult result = run_shell(limited + tool() + " " + args);
      EXPECT_EQ(result.exit_code, 0) << started << ": " << args;
      // The total is what proves that work was done: the files of the earlier run are still in
      // place and would match even if the tool had written nothing.
      EXPECT_NE(
          result.errors.find(args[0] == 'e' ? "quartet: 6 encoded: " : "quartet: 6 decoded: "),
          std::string::npos)
          << result.errors;
    }
    // n follows the order in which serial was filled: f0.qrt, f0.wav, f1.qrt and so on. Comparing
    // with == inside EXPECT_TRUE keeps whole binary files out of a failure message.
    for (int i = 0, n = 0; i < 6; ++i)
      for (const char* extension : {".qrt", ".wav"})
        EXPECT_TRUE(read_file(path("f" + std::to_string(i) + extension)) == serial[n++])
            << started << ": f" << i << extension;
  }
}

TEST_F(Batch, TheTotalSaysWhatWasDoneAndWhatFailed) {
  ASSERT_EQ(run("encode -q a.wav noext").exit_code, 0);
  std::string coded = read_file(path("a.qrt"));
  // Frames of 384 bytes follow the first 88, so this overwrites frame 5, counted from 0, at bytes
  // 2008 to 2391. The file keeps its length and the other frames stay intact.
  coded.replace(88 + 5 * 384, 384, 384, '\xFF');
  write_file(path("bad.qrt"), coded);
  write_file(path("text.qrt"), "not a coded file");
  struct TotalCase {
    const char* args;
    // Compared as a prefix, since times that vary follow the colon. With no success there is
    // nothing to time, and the line ends after the count.
    const char* total;  // the last line
  };
  // The same damaged file counts in different ways: a plain decode conceals the damage and reports
  // it as decoded, while --strict and test count it as failed. text.qrt fails in each of these
  // modes.
  for (const TotalCase& c :
       {TotalCase{"encode -f a.wav missing.wav noext", "quartet: 2 encoded, 1 failed: "},
        TotalCase{"encode missing.wav gone.wav", "quartet: 2 failed\n"},
        TotalCase{"decode -f a.qrt bad.qrt text.qrt", "quartet: 2 decoded (1 damaged), 1 failed: "},
        TotalCase{"decode -f --strict a.qrt bad.qrt text.qrt", "quartet: 1 decoded, 2 failed: "},
        TotalCase{"test a.qrt noext.qrt", "quartet: 2 passed: "},
        TotalCase{"test a.qrt bad.qrt text.qrt", "quartet: 1 passed, 2 failed: "},
        TotalCase{"test bad.qrt text.qrt", "quartet: 2 failed\n"}}) {
    const ToolResult result = run(std::string(c.args) + " > /dev/null");
    // Starts before the final newline to find the one that ends the line above: in "x\ny\n" the
    // search from index 2 finds index 1, leaving "y\n". When there is only one line, nothing is
    // found and the total starts at 0.
    const size_t last = result.errors.rfind('\n', result.errors.size() - 2);
    const std::string total = result.errors.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(total.rfind(c.total, 0), 0u) << c.args << "\n" << result.errors;
  }
}

TEST_F(Batch, OneFailureDoesNotStopTheOthers) {
  const ToolResult result = run("encode -j 2 a.wav missing.wav noext");
  // The missing file decides the exit code even though the other two succeed.
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_NE(result.errors.find("quartet: missing.wav: no such file\n"), std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find("quartet: 2 encoded, 1 failed: "), std::string::npos)
      << result.errors;
  EXPECT_TRUE(std::filesystem::exists(path("a.qrt")));
  EXPECT_TRUE(std::filesystem::exists(path("noext.qrt")));
  EXPECT_FALSE(std::filesystem::exists(path("missing.qrt")));
}

TEST_F(Batch, TwoInputsNamingOneOutputDoNotReplaceEachOther) {
  write_audio_file(path("a.flac"), music_like(30000, 1, 44100), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  // ./a.flac and a.wav lead to ./a.qrt and a.qrt, one file spelled two ways, so comparing the
  // names as text would miss the clash. Even -f does not permit it: that option covers files from
  // before the run, not another input's output.
  for (const char* options : {"-j 1", "-j 1 -f", "-j 2 -f"}) {
    // Leaves no a.qrt from the round before, which would make the run without -f refuse a.wav too.
    // Removing a file that is not there is no error.
    std::filesystem::remove(path("a.qrt"));
    const ToolResult result = run(std::string("encode -q ") + options + " a.wav ./a.flac");
    EXPECT_EQ(result.exit_code, 2) << options;
    EXPECT_EQ(result.errors, "quartet: ./a.flac: its output ./a.qrt is also that of a.wav\n")
        << options;
    // The first input's file, whole.
    ASSERT_EQ(run("decode -q -f a.qrt -o check.wav").exit_code, 0);
    // The length tells which input won: a.wav has 20000 frames, a.flac 30000.
    EXPECT_EQ(read_audio_file(path("check.wav")).frames(), 20000) << options;
  }
}

TEST_F(Batch, TestChecksWithoutWriting) {
  ASSERT_EQ(run("encode -q a.wav noext").exit_code, 0);
  std::string coded = read_file(path("a.qrt"));
  coded.replace(88 + 5 * 384, 384, 384, '\xFF');
  write_file(path("bad.qrt"), coded);
  // Cut from the already damaged bytes, so this file has both faults: frame 5 is bad and only 10
  // of the 22 frames remain, hence the 12 reported missing below.
  write_file(path("cut.qrt"), coded.substr(0, 88 + 10 * 384));
  // Taken after the damaged files are written, so that any later difference comes from the test
  // command.
  const std::vector<std::string> before = listing();

  const ToolResult good = run("test a.qrt noext.qrt");
  EXPECT_EQ(good.exit_code, 0) << good.errors;
  EXPECT_NE(good.errors.find("quartet: tested a.qrt: 0:00.454, 132 kbit/s, stereo, "),
            std::string::npos)
      << good.errors;
  EXPECT_NE(good.errors.find("quartet: 2 passed: "), std::string::npos) << good.errors;

  const ToolResult bad = run("test -q a.qrt bad.qrt cut.qrt");
  EXPECT_EQ(bad.exit_code, 8);
  EXPECT_NE(bad.errors.find("quartet: bad.qrt: 1 damaged frame concealed (frame 5; at 0:00.066)\n"),
            std::string::npos)
      << bad.errors;
  EXPECT_NE(
      bad.errors.find(
          "quartet: cut.qrt: 1 damaged frame concealed (frame 5; at 0:00.066); the stream ends "
          "early (12 of 22 frames missing)\n"),
      std::string::npos)
      << bad.errors;
  // One line for each bad file; the good file and the total stay silent.
  EXPECT_EQ(std::count(bad.errors.begin(), bad.errors.end(), '\n'), 2)
      << bad.errors;  // -q: errors only
  EXPECT_EQ(listing(), before);

  const ToolResult piped = run_shell("cat bad.qrt | " + tool() + " test -q -");
  // A shell pipeline returns the status of its last command, so this is the tool's own code and
  // not that of cat.
  EXPECT_EQ(piped.exit_code, 8);
  EXPECT_EQ(piped.errors,
            "quartet: standard input: 1 damaged frame concealed (frame 5; at 0:00.066)\n");
}

}  // namespace
}  // namespace quartet::test
