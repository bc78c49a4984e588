// Decoded audio beyond the 32-bit size fields: WAV takes its RF64 form, AIFF
// is refused before anything is written; sizes never wrap. The coded file
// declares the long length; it holds only a few frames.
#include "cli_fixture.h"
#include "frame_checksums.h"
#include "little_endian.h"

namespace quartet::test {
namespace {

constexpr uint32_t LONG_FRAMES = 0x48000000;  // 4.8 GB of 16-bit stereo

uint64_t u64_at(const std::string& bytes, size_t at) {
  return get_u64(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}

class LongOutput : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write_audio_file(path("in.wav"), music_like(3000, 2, 44100));
    ASSERT_EQ(run("encode -q in.wav coded.qrt").exit_code, 0);
    ASSERT_EQ(run("decode -q coded.qrt short.wav").exit_code, 0);
    std::string coded = read_file(path("coded.qrt"));
    put_u32(reinterpret_cast<uint8_t*>(coded.data() + 76), LONG_FRAMES);
    write_file(path("long.qrt"), coded);
  }
  // All frames are decoded, without a length to stop at.
  void expect_starts_with_the_source(const Audio& decoded) const {
    const Audio whole = read_audio_file(path("short.wav"));
    ASSERT_GE(decoded.samples.size(), whole.samples.size());
    EXPECT_TRUE(std::equal(whole.samples.begin(), whole.samples.end(), decoded.samples.begin()));
  }
};

TEST_F(LongOutput, WavFileIsRf64) {
  EXPECT_EQ(run("decode -q long.qrt out.wav").exit_code, 8);  // the frames end early
  const std::string bytes = read_file(path("out.wav"));
  EXPECT_EQ(bytes.substr(0, 4), "RF64");
  expect_starts_with_the_source(read_audio_file(path("out.wav")));
}

TEST_F(LongOutput, WavStreamHeaderHoldsTheSizesInDs64) {
  EXPECT_EQ(run_shell(tool() + " decode -q long.qrt - | cat > out.wav").exit_code, 0);
  const std::string bytes = read_file(path("out.wav"));
  ASSERT_GT(bytes.size(), 80u);
  EXPECT_EQ(bytes.substr(0, 4), "RF64");
  EXPECT_EQ(bytes.substr(12, 4), "ds64");
  EXPECT_EQ(u64_at(bytes, 20), uint64_t(LONG_FRAMES) * 4 + 72);
  EXPECT_EQ(u64_at(bytes, 28), uint64_t(LONG_FRAMES) * 4);
  EXPECT_EQ(u64_at(bytes, 36), uint64_t(LONG_FRAMES));
  EXPECT_EQ(bytes.substr(72, 8), "data\xFF\xFF\xFF\xFF");
  EXPECT_EQ(bytes.size() - 80, (6u * 1024 - 2189) * 4);  // every frame after the delay
}

TEST_F(LongOutput, AiffIsRefusedBeforeWriting) {
  const std::vector<std::string> before = listing();
  const ToolResult result = run("decode -q long.qrt out.aiff");
  EXPECT_EQ(result.exit_code, 7);
  EXPECT_EQ(
      result.errors,
      "quartet: out.aiff: too long for AIFF (more than 4 GiB of samples); write .wav or .flac\n");
  EXPECT_EQ(listing(), before);
}

// Without a declared length the output may grow past 4 GiB: it is RF64 while
// written and plain WAV again when it stays small.
TEST_F(LongOutput, UnknownLengthStaysWavWhenSmall) {
  // As a stream of unknown length is written: no checksums after the frames.
  std::string coded = read_file(path("coded.qrt"));
  coded.resize(coded.size() - checksum_chunk_bytes(6));
  for (size_t at : {4, 76, 84}) coded.replace(at, 4, std::string(4, '\xFF'));
  write_file(path("streamed.qrt"), coded);
  ASSERT_EQ(run("decode -q streamed.qrt out.wav").exit_code, 0);
  EXPECT_EQ(read_file(path("out.wav")).substr(0, 4), "RIFF");
  expect_starts_with_the_source(read_audio_file(path("out.wav")));
}

}  // namespace
}  // namespace quartet::test
