// Through the built tool: `decode` merges precisely, the same under every
// kernel mask, and `decode --reference` gives the exported functions' PCM.
#include <cstdio>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "coded_file.h"
#include "kernel_table.h"
#include "quartet.h"

namespace quartet::test {
namespace {

// The source's samples as the exported decoder gives them from a coded file:
// the delay dropped in front, the padding behind.
std::vector<int16_t> exported_decode(const std::string& coded) {
  FILE* file = std::fopen(coded.c_str(), "rb");
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  CodedReader reader;
  std::string why;
  EXPECT_TRUE(open_coded_file(reader, file, why)) << why;
  const CodedFormat& format = reader.format;
  void* decoder = nullptr;
  EXPECT_EQ(OpenDecoder(&decoder), QUARTET_OK);
  EXPECT_EQ(mqInitDecoder(decoder, format.channels * QUARTET_FRAME_SAMPLES, format.channels,
                          format.stereo_mode, format.frame_bytes * 8, QUARTET_SAMPLE_RATE),
            QUARTET_OK);
  std::vector<int16_t> all;
  std::vector<uint8_t> frame(size_t(format.frame_bytes));
  std::vector<int16_t> pcm(size_t(format.channels) * QUARTET_FRAME_SAMPLES);
  while (read_coded_frame(reader, frame.data()) == format.frame_bytes) {
    EXPECT_EQ(mqDecode(decoder, frame.data(), 0, pcm.data()), QUARTET_OK);
    all.insert(all.end(), pcm.begin(), pcm.end());
  }
  mqFreeDecoder(decoder);
  CloseDecoder(decoder);
  std::fclose(file);
  const size_t first = size_t(format.encoder_delay) * size_t(format.channels);
  const size_t count = size_t(format.source_frames) * size_t(format.channels);
  EXPECT_GE(all.size(), first + count);
  if (all.size() < first + count) return {};
  return {all.begin() + std::ptrdiff_t(first), all.begin() + std::ptrdiff_t(first + count)};
}

struct MergeCase {
  int32_t channels;
  const char* bitrate;
};

void PrintTo(const MergeCase& c, std::ostream* out) {
  *out << c.channels << " channels, " << c.bitrate << " kbit/s";
}

class DecodeMerge : public ToolTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(DecodeMerge, PreciseByDefaultAndTheExportsWithReference) {
  const MergeCase c = GetParam();
  write_audio_file(path("in.wav"), music_like(20000, c.channels, 44100));
  ASSERT_EQ(run(std::string("encode -q -b ") + c.bitrate + " in.wav coded.qrt").exit_code, 0);
  ASSERT_EQ(run("decode -q coded.qrt precise.wav").exit_code, 0);
  ASSERT_EQ(run("decode -q --reference coded.qrt reference.wav").exit_code, 0);
  const std::vector<int16_t> precise = read_audio_file(path("precise.wav")).samples;
  const std::vector<int16_t> reference = read_audio_file(path("reference.wav")).samples;
  ASSERT_EQ(precise.size(), size_t(20000 * c.channels));
  EXPECT_EQ(reference, exported_decode(path("coded.qrt")));
  // The tool inherits this process's kernel mask: where the exports take the
  // fixed-point merge, the precise decode differs.
  const KernelTable& table = kernels();
  EXPECT_EQ(precise == reference, table.qmf_merge_kernel == table.qmf_float_merge_kernel);

  // Every tier's float merge gives the generic one's bits, which is what the
  // exports merge with in the generic tier.
  for (const char* mask : {"generic", "sse2", "sse4.1", "avx2"}) {
    const std::string run_masked = std::string("QUARTET_CPU_MASK=") + mask + " " + tool();
    ASSERT_EQ(run_shell(run_masked + " decode -q -f coded.qrt masked.wav").exit_code, 0);
    EXPECT_EQ(read_audio_file(path("masked.wav")).samples, precise) << mask;
  }
  ASSERT_EQ(
      run_shell("QUARTET_CPU_MASK=generic " + tool() + " decode -q --reference coded.qrt g.wav")
          .exit_code,
      0);
  EXPECT_EQ(read_audio_file(path("g.wav")).samples, precise);
}

INSTANTIATE_TEST_SUITE_P(Streams, DecodeMerge,
                         ::testing::Values(MergeCase{2, "352"}, MergeCase{1, "132"}));

}  // namespace
}  // namespace quartet::test
