#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/scramble.h"
#include "memory.h"
#include "quartet.h"

namespace quartet {
namespace {

constexpr uint64_t DECODER_MEMORY_LIMIT = 256 * 1024;
constexpr int32_t FRAME_BYTES[] = {96, 136, 192, 272, 304, 384, 424, 512, 544, 608, 768, 848, 1024};
constexpr int32_t MODES[] = {MODE_SEPARATE, MODE_JOINT};

// Everything an open and initialised stereo decoder holds, whatever the rate
// and mode, and the frames take nothing more. An all-zero frame is a valid
// frame that codes silence.
TEST(DecoderMemory, AnInitialisedStereoDecoderStaysWithinItsLimit) {
  const std::vector<uint8_t> silence(1024, 0);
  std::vector<uint8_t> frame(1024);
  scramble_frame(silence.data(), frame.data(), 256);
  std::vector<int16_t> pcm(2048);
  for (int32_t bytes : FRAME_BYTES) {
    for (int32_t mode : MODES) {
      const uint64_t before = mem_allocated_bytes();
      void* dec = nullptr;
      ASSERT_EQ(OpenDecoder(&dec), 0);
      const int32_t rc = mqInitDecoder(dec, 2048, 2, mode, bytes * 8, 44100);
      const uint64_t held = mem_allocated_bytes() - before;
      if (rc == 0) {
        EXPECT_GT(held, 0u);
        EXPECT_LE(held, DECODER_MEMORY_LIMIT) << bytes << " bytes, mode " << mode;
        for (int f = 0; f < 4; ++f) EXPECT_EQ(mqDecode(dec, frame.data(), 0, pcm.data()), 0);
        EXPECT_EQ(mqDecode(dec, frame.data(), -1, pcm.data()), 0);
        EXPECT_EQ(mem_allocated_bytes() - before, held) << bytes << " bytes, mode " << mode;
        mqFreeDecoder(dec);
      }
      CloseDecoder(dec);
    }
  }
}

}  // namespace
}  // namespace quartet
