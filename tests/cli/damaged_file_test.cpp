// Damaged frames are concealed, counted and reported once with where they
// are; decoding goes on, but the exit code tells, and --strict keeps no output.
#include <filesystem>

#include "cli_fixture.h"
#include "frame_checksums.h"

namespace quartet::test {
namespace {

// Byte offset of the first coded frame: 12 bytes of file header, a 56-byte format chunk, a 12-byte
// chunk whose last four bytes (from 76) hold the source length, and the 8 bytes that open the data
// chunk, its size at 84. Frame n starts at 88 + 384 n, so frame 10 is at byte 3928.
constexpr size_t HEADER_BYTES = 88;
constexpr size_t FRAME_BYTES = 384;  // 132 kbit/s

// Keeps the coded file in memory so that a test can patch bytes and write the result under a new
// name; coded.qrt on disk stays whole for comparison.
class DamagedFile : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write_audio_file(path("in.wav"), music_like(44100, 2, 44100));
    ASSERT_EQ(run("encode -q in.wav coded.qrt").exit_code, 0);
    coded_ = read_file(path("coded.qrt"));
    // The tests patch by computed offset, so a change in layout, frame size or frame count must
    // stop them here rather than let them damage the wrong bytes.
    ASSERT_EQ(coded_.size(), HEADER_BYTES + 46 * FRAME_BYTES +
                                 checksum_chunk_bytes(46));  // ceil((44100 + 2189) / 1024) frames
  }
  std::string coded_;
};

TEST_F(DamagedFile, RejectedFramesAreConcealedAndReported) {
  // Two neighbours and one apart, so the message has to join 10-11 into a range and still count
  // three. The time is that of the first bad frame in the source, after the delay: (10 x 1024 -
  // 2189) / 44100 = 0.183 s.
  for (size_t frame : {10, 11, 30})
    coded_.replace(HEADER_BYTES + frame * FRAME_BYTES, FRAME_BYTES, FRAME_BYTES, '\xFF');
  write_file(path("damaged.qrt"), coded_);
  const ToolResult result = run("decode -q damaged.qrt out.wav");
  EXPECT_EQ(result.exit_code, 8);
  EXPECT_EQ(result.errors,
            "quartet: damaged.qrt: 3 damaged frames concealed (frames 10-11, 30; the first at "
            "0:00.183)\n");
  const Audio decoded = read_audio_file(path("out.wav"));
  EXPECT_EQ(decoded.frames(), 44100);
  // The good frames after the damage still decode: the end matches the source.
  ASSERT_EQ(run("decode -q coded.qrt clean.wav").exit_code, 0);
  const Audio clean = read_audio_file(path("clean.wav"));
  // Counted in samples of both channels, so 8192 sample frames. They begin at 44100 - 8192 + 2189
  // = 38097 in the coded stream, inside frame 37 and well clear of damaged frame 30.
  const size_t tail = 2 * 8192;
  EXPECT_TRUE(
      std::equal(decoded.samples.end() - tail, decoded.samples.end(), clean.samples.end() - tail));
  // Shows that the damage did reach the output; without this, a decode that never met the bad
  // frames could pass the comparison of the tail.
  EXPECT_FALSE(std::equal(decoded.samples.begin(), decoded.samples.end(), clean.samples.begin()));
}

TEST_F(DamagedFile, TruncatedLastFrameIsConcealed) {
  // Twenty whole frames and 100 of the 384 bytes of frame 20. The partial frame counts as present
  // but damaged, so 46 - 21 = 25 are missing, and the output still includes its concealed samples.
  write_file(path("cut.qrt"), coded_.substr(0, HEADER_BYTES + 20 * FRAME_BYTES + 100));
  const ToolResult result = run("decode -q cut.qrt out.wav");
  EXPECT_EQ(result.exit_code, 8);
  EXPECT_EQ(result.errors,
            "quartet: cut.qrt: 1 damaged frame concealed (frame 20; at 0:00.415); "
            "the stream ends early (25 of 46 frames missing)\n");
  EXPECT_EQ(read_audio_file(path("out.wav")).frames(), 21 * 1024 - 2189);

  // `info` tells what is there from what was announced.
  ASSERT_EQ(run("info cut.qrt > info.txt").exit_code, 0);
  // The present duration is what decode would write: 21 x 1024 - 2189 = 19315 samples, or 0.438 s.
  // Unlike decode, info exits with 0 on the cut file.
  const std::string info = read_file(path("info.txt"));
  EXPECT_NE(info.find("frames:      46 declared, 21 present (the last cut short)\n"),
            std::string::npos)
      << info;
  EXPECT_NE(
      info.find("duration:    0:00.438 present of 0:01.000 declared (19315 of 44100 samples)\n"),
      std::string::npos)
      << info;
}

struct StrictCase {
  const char* name;
  size_t keep_bytes;        // the file is cut after this many bytes (0: whole)
  std::vector<size_t> bad;  // frames overwritten
  const char* damage;       // what the tool says about it
  bool streamed = false;    // sizes and length as a writer to a pipe leaves them
  int64_t length = -1;      // the source length recorded instead (-1: as written)
};

void PrintTo(const StrictCase& c, std::ostream* out) { *out << c.name; }

// Low byte first, as the header stores its numbers: 43891 (0xAB73) becomes 73 AB 00 00.
std::string u32_bytes(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += char(value >> (8 * i) & 0xFF);
  return bytes;
}

class Strict : public DamagedFile, public ::testing::WithParamInterface<StrictCase> {};

TEST_P(Strict, DamageFailsWithoutOutputUnderStrict) {
  const StrictCase c = GetParam();
  for (size_t frame : c.bad)
    coded_.replace(HEADER_BYTES + frame * FRAME_BYTES, FRAME_BYTES, FRAME_BYTES, '\xFF');
  // The order of the edits matters: this fills the length field with FF bytes, and a case that is
  // streamed and also has a length then overwrites that field. The cut comes last, on the finished
  // bytes.
  if (c.streamed) {
    coded_.resize(HEADER_BYTES + 46 * FRAME_BYTES);  // such a writer keeps no checksums
    for (size_t at : {4, 76, 84}) coded_.replace(at, 4, std::string(4, '\xFF'));
  }
  // Zero is a length under test, so only a negative value means that the field is left alone.
  if (c.length >= 0) coded_.replace(76, 4, u32_bytes(uint32_t(c.length)));
  write_file(path("bad.qrt"), c.keep_bytes ? coded_.substr(0, c.keep_bytes) : coded_);
  const ToolResult plain = run("decode -q bad.qrt plain.wav");
  EXPECT_EQ(plain.exit_code, 8);
  EXPECT_EQ(plain.errors, std::string("quartet: bad.qrt: ") + c.damage + "\n");
  EXPECT_TRUE(std::filesystem::exists(path("plain.wav")));

  const ToolResult strict = run("decode -q --strict bad.qrt strict.wav");
  EXPECT_EQ(strict.exit_code, 8);
  EXPECT_EQ(strict.errors, std::string("quartet: bad.qrt: ") + c.damage + "; no output written\n");
  EXPECT_FALSE(std::filesystem::exists(path("strict.wav")));
  // Comparing the whole directory also catches a temporary file left under another name.
  EXPECT_EQ(listing(), (std::vector<std::string>{"bad.qrt", "coded.qrt", "in.wav", "plain.wav"}));
}

// Standard output cannot take back what it was sent; the message says so.
TEST_F(DamagedFile, StrictOnStandardOutputSaysWhatIsLeft) {
  // Frame 0 lies wholly within the 2189 samples of delay, so its time would be negative and is
  // reported as 0:00.000.
  coded_.replace(HEADER_BYTES, FRAME_BYTES, FRAME_BYTES, '\xFF');
  write_file(path("bad.qrt"), coded_);
  const ToolResult decoded = run("decode -q --strict bad.qrt -o - > out.wav");
  EXPECT_EQ(decoded.exit_code, 8);
  EXPECT_EQ(decoded.errors,
            "quartet: bad.qrt: 1 damaged frame concealed (frame 0; at 0:00.000); what went to "
            "standard output stays there\n");
  // The option covers encoding too: a WAV file cut to 20000 of its more than 176400 bytes is a
  // damaged input with the same exit code.
  const std::string cut = read_file(path("in.wav")).substr(0, 20000);
  write_file(path("cut.wav"), cut);
  const ToolResult encoded = run("encode -q --strict cut.wav -o - > out.qrt");
  EXPECT_EQ(encoded.exit_code, 8);
  EXPECT_EQ(encoded.errors,
            "quartet: cut.wav: the stream ends early; what went to standard output stays there\n");
}

// A length needs ceil((length + 2189) / 1024) frames: 0 needs 3, 43891 exactly 45, and 46148 needs
// 48, two more than there are. A stream with no recorded length has nothing to count against, so
// its message gives no numbers. The list of ranges stops after six, which leaves 13-14 to the
// dots, while the count still covers all eight frames.
INSTANTIATE_TEST_SUITE_P(
    Cases, Strict,
    ::testing::Values(
        StrictCase{"OneBadFrame", 0, {0}, "1 damaged frame concealed (frame 0; at 0:00.000)"},
        StrictCase{
            "ManyRanges",
            0,
            {1, 3, 5, 7, 9, 11, 13, 14},
            "8 damaged frames concealed (frames 1, 3, 5, 7, 9, 11, ...; the first at 0:00.000)"},
        StrictCase{
            "CutAfterHeader", HEADER_BYTES, {}, "the stream ends early (46 of 46 frames missing)"},
        StrictCase{"CutAtAFrameBoundary",
                   HEADER_BYTES + 40 * FRAME_BYTES,
                   {},
                   "the stream ends early (6 of 46 frames missing)"},
        // Even an empty source gives the three frames that cover the delay.
        StrictCase{"StreamCutAfterHeader", HEADER_BYTES, {}, "the stream ends early", true},
        StrictCase{"StreamCutWithinTheDelay",
                   HEADER_BYTES + 2 * FRAME_BYTES,
                   {},
                   "the stream ends early",
                   true},
        // A recorded length that needs other than the 46 frames there are.
        StrictCase{"LengthZero",
                   0,
                   {},
                   "the stream goes on past its recorded length (46 frames where 3 are needed)",
                   false,
                   0},
        StrictCase{"LengthOneFrameShort",
                   0,
                   {},
                   "the stream goes on past its recorded length (46 frames where 45 are needed)",
                   false,
                   45 * 1024 - 2189},
        StrictCase{"StreamLengthZero",
                   0,
                   {},
                   "the stream goes on past its recorded length (46 frames where 3 are needed)",
                   true,
                   0},
        StrictCase{"LengthTooLong",
                   0,
                   {},
                   "the stream ends early (2 of 48 frames missing)",
                   false,
                   46148}),
    [](const auto& info) { return std::string(info.param.name); });

// A length one sample into the last frame still needs all 46; the test fails
// on the lengths that need fewer.
TEST_F(DamagedFile, RecordedLengthMatchesTheFramesPresent) {
  // 43892 + 2189 = 46081 is one more than 45 x 1024, so the last frame is needed for a single
  // sample.
  coded_.replace(76, 4, u32_bytes(45 * 1024 - 2189 + 1));
  write_file(path("shorter.qrt"), coded_);
  const ToolResult decoded = run("decode -q shorter.qrt out.wav");
  EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
  EXPECT_EQ(read_audio_file(path("out.wav")).frames(), 45 * 1024 - 2189 + 1);
  coded_.replace(76, 4, u32_bytes(0));
  write_file(path("empty.qrt"), coded_);
  // The test command finds the same mismatch as decode, with the same exit code.
  const ToolResult tested = run("test empty.qrt");
  EXPECT_EQ(tested.exit_code, 8);
  EXPECT_EQ(tested.errors,
            "quartet: empty.qrt: the stream goes on past its recorded length (46 frames where 3 "
            "are needed)\n");
}

// Two format chunks, the second saying one channel: neither is taken.
TEST_F(DamagedFile, SecondFormatChunkIsRefused) {
  // The format chunk with its 8-byte chunk header, copied from offset 12. It goes in at 80, just
  // before the data chunk, so that it is met ahead of the audio.
  std::string second = coded_.substr(12, 8 + 48);
  second[10] = '\x01';
  coded_.insert(80, second);
  write_file(path("two.qrt"), coded_);
  for (const char* command : {"test two.qrt", "decode two.qrt out.wav", "info two.qrt"}) {
    const ToolResult result = run(command);
    // A header that contradicts itself is refused with 4, not 8: there is no sure format to decode
    // or conceal with, so info fails as well.
    EXPECT_EQ(result.exit_code, 4) << command;
    EXPECT_EQ(result.errors, "quartet: two.qrt: damaged quartet header (a second format chunk)\n")
        << command;
  }
  EXPECT_FALSE(std::filesystem::exists(path("out.wav")));
}

// The counterpart to the damaged cases: strict decoding must not reject or remark on an intact
// file.
TEST_F(DamagedFile, StrictDecodeOfAWholeFileSucceeds) {
  const ToolResult result = run("decode -q --strict coded.qrt out.wav");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(read_audio_file(path("out.wav")).frames(), 44100);
}

}  // namespace
}  // namespace quartet::test
