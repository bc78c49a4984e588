// The checksums of the frames through the tool: damage the decoder lets pass
// is found by `test` and `decode`, in files written in place and to a pipe;
// files without checksums are tested as before, with a note.
#include <filesystem>

#include "cli_fixture.h"
#include "frame_checksums.h"
#include "little_endian.h"

namespace quartet::test {
namespace {

constexpr size_t HEADER_BYTES = 88;
constexpr size_t FRAME_BYTES = 384;           // 132 kbit/s
constexpr uint64_t TEN_SECONDS_FRAMES = 433;  // ceil((441000 + 2189) / 1024)

std::string old_file() { return std::string(QUARTET_TEST_DATA) + "/coded/before_checksums.qrt"; }

// Ten bytes overwritten at `at`, as a bad sector or a bad copy leaves them.
void overwrite(std::string& bytes, size_t at) { bytes.replace(at, 10, "0123456789"); }

// The file as written before the checksums: without the chunk, its size told.
std::string without_checksums(std::string bytes, uint64_t frames) {
  bytes.resize(bytes.size() - checksum_chunk_bytes(frames));
  put_u32(reinterpret_cast<uint8_t*>(bytes.data() + 4), uint32_t(bytes.size() - 8));
  return bytes;
}

class Checksums : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write_audio_file(path("ten.wav"), music_like(441000, 2, 44100));
    ASSERT_EQ(run("encode -q ten.wav ten.qrt").exit_code, 0);
    coded_ = read_file(path("ten.qrt"));
    ASSERT_EQ(coded_.size(), HEADER_BYTES + TEN_SECONDS_FRAMES * FRAME_BYTES +
                                 checksum_chunk_bytes(TEN_SECONDS_FRAMES));
  }
  std::string coded_;
};

TEST_F(Checksums, DamageTheDecoderTakesFailsTheTest) {
  overwrite(coded_, 90000);  // in frame 234, of the group of frames 215-257
  write_file(path("bad.qrt"), coded_);
  const std::string damage = "1 group of frames fails its checksum (frames 215-257; at 0:04.943)";
  const ToolResult tested = run("test bad.qrt");
  EXPECT_EQ(tested.exit_code, 8);
  EXPECT_EQ(tested.errors, "quartet: bad.qrt: " + damage + "\n");

  // Decoded, the audio is kept, and the exit code tells; --strict keeps none.
  const ToolResult decoded = run("decode -q bad.qrt out.wav");
  EXPECT_EQ(decoded.exit_code, 8);
  EXPECT_EQ(decoded.errors, "quartet: bad.qrt: " + damage + "\n");
  EXPECT_EQ(read_audio_file(path("out.wav")).frames(), 441000);
  const ToolResult strict = run("decode -q --strict bad.qrt strict.wav");
  EXPECT_EQ(strict.exit_code, 8);
  EXPECT_EQ(strict.errors, "quartet: bad.qrt: " + damage + "; no output written\n");
  EXPECT_FALSE(std::filesystem::exists(path("strict.wav")));

  ASSERT_EQ(run("test -q ten.qrt").exit_code, 0);
}

TEST_F(Checksums, SeveralGroupsAreNamedAndAdjacentOnesJoined) {
  for (size_t frame : {10, 50, 90, 300})
    overwrite(coded_, HEADER_BYTES + frame * FRAME_BYTES + 200);
  write_file(path("bad.qrt"), coded_);
  const ToolResult tested = run("test -q bad.qrt");
  EXPECT_EQ(tested.exit_code, 8);
  EXPECT_EQ(tested.errors,
            "quartet: bad.qrt: 4 groups of frames fail their checksums (frames 0-128, 258-300; the "
            "first at 0:00.000)\n");
}

// A stream whose length the input declares has its sizes and its checksums.
TEST_F(Checksums, PipeWrittenFileCarriesThem) {
  ASSERT_EQ(run_shell("cat ten.wav | " + tool() + " encode -q - - | cat > piped.qrt").exit_code, 0);
  std::string piped = read_file(path("piped.qrt"));
  EXPECT_EQ(piped, coded_);
  overwrite(piped, 120000);  // frame 312
  write_file(path("bad.qrt"), piped);
  const ToolResult tested = run_shell("cat bad.qrt | " + tool() + " test -q -");
  EXPECT_EQ(tested.exit_code, 8);
  EXPECT_EQ(tested.errors,
            "quartet: standard input: 1 group of frames fails its checksum (frames 301-343; at "
            "0:06.940)\n");
}

TEST_F(Checksums, FileWithoutThemIsTestedAsBeforeWithANote) {
  const ToolResult old = run("test " + old_file());
  EXPECT_EQ(old.exit_code, 0);
  EXPECT_EQ(first_line(old.errors), "quartet: " + old_file() +
                                        ": note: no checksums in the file; tested by decoding "
                                        "alone\n");
  EXPECT_EQ(run("test -q " + old_file()).errors, "");
  EXPECT_EQ(run("decode -q " + old_file() + " old.wav").errors, "");

  // Nor has a stream of unknown length: its frames run to the end.
  std::string wav = read_file(path("ten.wav"));
  for (size_t at : {4, 40}) wav.replace(at, 4, std::string(4, '\xFF'));
  write_file(path("streamed.wav"), wav);
  ASSERT_EQ(
      run_shell("cat streamed.wav | " + tool() + " encode -q - - | cat > streamed.qrt").exit_code,
      0);
  EXPECT_EQ(read_file(path("streamed.qrt")).size(),
            HEADER_BYTES + TEN_SECONDS_FRAMES * FRAME_BYTES);
  const ToolResult streamed = run("test streamed.qrt");
  EXPECT_EQ(streamed.exit_code, 0);
  EXPECT_EQ(first_line(streamed.errors),
            "quartet: streamed.qrt: note: no checksums in the file; tested by decoding alone\n");
}

// Written before the checksums, the file decodes to the same audio.
TEST_F(Checksums, FileWithoutThemDecodesAlike) {
  write_file(path("stripped.qrt"), without_checksums(coded_, TEN_SECONDS_FRAMES));
  ASSERT_EQ(run("decode -q ten.qrt with.wav").exit_code, 0);
  ASSERT_EQ(run("decode -q stripped.qrt without.wav").exit_code, 0);
  EXPECT_EQ(read_file(path("with.wav")), read_file(path("without.wav")));
}

TEST_F(Checksums, DamagedChunkFailsWithoutBlamingTheFrames) {
  coded_[coded_.size() - 10] ^= 0x40;
  write_file(path("bad.qrt"), coded_);
  const ToolResult tested = run("test -q bad.qrt");
  EXPECT_EQ(tested.exit_code, 8);
  EXPECT_EQ(tested.errors,
            "quartet: bad.qrt: the checksum chunk is damaged; the frames are not checked\n");
}

// A frame the decoder rejects is reported as concealed; its group's checksum
// adds nothing, the others are still checked.
TEST_F(Checksums, ConcealedFramesAreNotReportedTwice) {
  coded_.replace(HEADER_BYTES + 20 * FRAME_BYTES, FRAME_BYTES, FRAME_BYTES, '\xFF');
  overwrite(coded_, HEADER_BYTES + 100 * FRAME_BYTES + 200);
  write_file(path("bad.qrt"), coded_);
  const ToolResult tested = run("test -q bad.qrt");
  EXPECT_EQ(tested.exit_code, 8);
  EXPECT_EQ(tested.errors,
            "quartet: bad.qrt: 1 damaged frame concealed (frame 20; at 0:00.415); 1 group of "
            "frames fails its checksum (frames 86-128; at 0:01.947)\n");
}

TEST_F(Checksums, InfoSaysWhetherThereAreAny) {
  ASSERT_EQ(run("info ten.qrt > with.txt").exit_code, 0);
  EXPECT_NE(read_file(path("with.txt")).find("  checksums:   CRC-32 per 43 frames\n"),
            std::string::npos)
      << read_file(path("with.txt"));
  ASSERT_EQ(run("info " + old_file() + " > without.txt").exit_code, 0);
  EXPECT_NE(read_file(path("without.txt")).find("  checksums:   none\n"), std::string::npos)
      << read_file(path("without.txt"));
  ASSERT_EQ(run("info --json " + old_file() + " > without.json").exit_code, 0);
  EXPECT_NE(read_file(path("without.json")).find("\"checksums\": \"none\""), std::string::npos);
}

}  // namespace
}  // namespace quartet::test
