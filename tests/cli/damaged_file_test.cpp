// Damaged frames are concealed, counted and reported once; decoding goes on.
#include "cli_fixture.h"

namespace quartet::test {
namespace {

constexpr size_t HEADER_BYTES = 88;
constexpr size_t FRAME_BYTES = 384;  // 132 kbit/s

class DamagedFile : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write_audio_file(path("in.wav"), music_like(44100, 2, 44100));
    ASSERT_EQ(run("encode -q in.wav coded.qrt").exit_code, 0);
    coded_ = read_file(path("coded.qrt"));
    ASSERT_EQ(coded_.size(), HEADER_BYTES + 46 * FRAME_BYTES);  // ceil((44100 + 2189) / 1024) frames
  }
  std::string coded_;
};

TEST_F(DamagedFile, RejectedFramesAreConcealedWithOneWarning) {
  for (size_t frame : {10, 11, 30}) coded_.replace(HEADER_BYTES + frame * FRAME_BYTES, FRAME_BYTES, FRAME_BYTES, '\xFF');
  write_file(path("damaged.qrt"), coded_);
  const ToolResult result = run("decode -q damaged.qrt out.wav");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors, "quartet: damaged.qrt: warning: 3 damaged frames concealed\n");
  const Audio decoded = read_audio_file(path("out.wav"));
  EXPECT_EQ(decoded.frames(), 44100);
  // The good frames after the damage still decode: the end matches the source.
  ASSERT_EQ(run("decode -q coded.qrt clean.wav").exit_code, 0);
  const Audio clean = read_audio_file(path("clean.wav"));
  const size_t tail = 2 * 8192;
  EXPECT_TRUE(std::equal(decoded.samples.end() - tail, decoded.samples.end(), clean.samples.end() - tail));
  EXPECT_FALSE(std::equal(decoded.samples.begin(), decoded.samples.end(), clean.samples.begin()));
}

TEST_F(DamagedFile, TruncatedLastFrameIsConcealed) {
  write_file(path("cut.qrt"), coded_.substr(0, HEADER_BYTES + 20 * FRAME_BYTES + 100));
  const ToolResult result = run("decode -q cut.qrt out.wav");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors, "quartet: cut.qrt: warning: 1 damaged frame concealed; the stream ends early\n");
  EXPECT_EQ(read_audio_file(path("out.wav")).frames(), 21 * 1024 - 2189);
}

}  // namespace
}  // namespace quartet::test
