// Everything an open and initialised stereo instance holds, whatever the rate
// and mode, stays within its limit, and frames take nothing more.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/encoder_setup.h"
#include "api/scramble.h"
#include "memory.h"
#include "quartet.h"
#include "unit/codec_rates.h"

namespace quartet {
namespace {

// Opens and initialises one stereo codec at a time for each frame size and mode, and takes the
// growth of the allocation counter as what that instance holds. That amount must be above zero,
// which shows that the counter sees the instance, and within the limit for its kind. Four or five
// frames are then coded, and the amount must be exactly the same afterwards, so memory kept by a
// frame call and memory given back by one both fail.
constexpr uint64_t DECODER_MEMORY_LIMIT = 256 * 1024;
constexpr uint64_t ENCODER_MEMORY_LIMIT = 512 * 1024;
constexpr uint64_t PERCEPTUAL_MEMORY_LIMIT = 1024 * 1024;
constexpr int32_t MODES[] = {MODE_SEPARATE, MODE_JOINT};

TEST(InstanceMemory, AStereoDecoderStaysWithinItsLimit) {
  // An all-zero frame is a valid frame that codes silence.
  const std::vector<uint8_t> silence(1024, 0);
  std::vector<uint8_t> frame(1024);
  scramble_frame(silence.data(), frame.data(), 256);
  std::vector<int16_t> pcm(2048);
  for (int32_t bytes : test::FRAME_SIZES) {
    for (int32_t mode : MODES) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes, mode " << mode);
      const uint64_t before = mem_allocated_bytes();
      void* dec = nullptr;
      ASSERT_EQ(OpenDecoder(&dec), 0);
      ASSERT_EQ(mqInitDecoder(dec, 2048, 2, mode, bytes * 8, 44100), 0);
      const uint64_t held = mem_allocated_bytes() - before;
      EXPECT_GT(held, 0u);
      EXPECT_LE(held, DECODER_MEMORY_LIMIT);
      for (int f = 0; f < 4; ++f) EXPECT_EQ(mqDecode(dec, frame.data(), 0, pcm.data()), 0);
      EXPECT_EQ(mqDecode(dec, frame.data(), -1, pcm.data()), 0);
      EXPECT_EQ(mem_allocated_bytes() - before, held);
      mqFreeDecoder(dec);
      CloseDecoder(dec);
    }
  }
}

// Whatever the strategy, an encoder holds what it needs from initialisation on.
void expect_encoder_within(int32_t strategy, uint64_t limit) {
  std::vector<int16_t> pcm(2048);
  // A repeatable wide-ranging signal from -10000 to 9999: i = 3 gives 23757 % 20000 - 10000 =
  // -6243. The subtraction is unsigned and wraps for remainders below 10000, and the cast to
  // int16_t brings back the negative value.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
  std::vector<uint8_t> frame(1024);
  for (int32_t bytes : test::FRAME_SIZES) {
    for (int32_t mode : MODES) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes, mode " << mode);
      const uint64_t before = mem_allocated_bytes();
      void* enc = nullptr;
      ASSERT_EQ(OpenEncoder(&enc), 0);
      ASSERT_EQ(init_encoder_with_strategy(enc, 2048, 2, mode, bytes * 8, 44100, strategy), 0);
      const uint64_t held = mem_allocated_bytes() - before;
      EXPECT_GT(held, 0u);
      EXPECT_LE(held, limit);
      for (int f = 0; f < 4; ++f) mqEncode(enc, pcm.data(), frame.data());
      EXPECT_EQ(mem_allocated_bytes() - before, held);
      mqFreeEncoder(enc);
      CloseEncoder(enc);
    }
  }
}

TEST(InstanceMemory, AStereoEncoderStaysWithinItsLimit) {
  for (int32_t strategy : {ENCODER_REFERENCE, ENCODER_PERCEPTUAL}) {
    SCOPED_TRACE(encoder_strategy(strategy)->name);
    // A failed ASSERT in the helper returns from the helper alone, so the other strategy is still
    // measured.
    expect_encoder_within(
        strategy, strategy == ENCODER_REFERENCE ? ENCODER_MEMORY_LIMIT : PERCEPTUAL_MEMORY_LIMIT);
  }
}

}  // namespace
}  // namespace quartet
