/*
 * Measures the bytes held between opening and closing an encoder, for each listed frame size and
 * stereo mode. The baseline is read before the open, so the handle and all that initialisation
 * adds are counted, and a second reading after four frames must give the same figure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "memory.h"
#include "quartet.h"

namespace quartet {
namespace {

constexpr uint64_t ENCODER_MEMORY_LIMIT = 512 * 1024;
constexpr int32_t FRAME_BYTES[] = {96, 136, 192, 272, 304, 384, 424, 512, 544, 608, 768, 848, 1024};
constexpr int32_t MODES[] = {MODE_SEPARATE, MODE_JOINT};

// Everything an open and initialised stereo encoder holds, whatever the rate
// and mode, and the frames take nothing more.
TEST(EncoderMemory, AnInitialisedStereoEncoderStaysWithinItsLimit) {
  std::vector<int16_t> pcm(2048);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
  std::vector<uint8_t> frame(1024);
  for (int32_t bytes : FRAME_BYTES) {
    for (int32_t mode : MODES) {
      const uint64_t before = mem_allocated_bytes();
      void* enc = nullptr;
      ASSERT_EQ(OpenEncoder(&enc), 0);
      const int32_t rc = mqInitEncoder(enc, 2048, 2, mode, bytes * 8, 44100);
      const uint64_t held = mem_allocated_bytes() - before;
      // Combinations that initialisation rejects are skipped, but their handle is still closed
      // below.
      if (rc == 0) {
        EXPECT_GT(held, 0u);
        EXPECT_LE(held, ENCODER_MEMORY_LIMIT) << bytes << " bytes, mode " << mode;
        for (int f = 0; f < 4; ++f) mqEncode(enc, pcm.data(), frame.data());
        // Compares totals, so memory taken and returned within a call would not show here.
        EXPECT_EQ(mem_allocated_bytes() - before, held) << bytes << " bytes, mode " << mode;
        mqFreeEncoder(enc);
      }
      CloseEncoder(enc);
    }
  }
}

}  // namespace
}  // namespace quartet
