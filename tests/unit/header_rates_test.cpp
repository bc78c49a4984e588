// The public header's rate helpers agree with the configurations the library
// builds, and its stream arithmetic with the encoder's flush.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "api/bitrate_config.h"
#include "api/encoder_setup.h"
#include "api/rate_key.h"
#include "quartet.h"

namespace quartet {
namespace {

TEST(HeaderRates, EveryRowIsTheLibrarysConfiguration) {
  // Starting from 0 makes the strict comparison also require a positive first rate.
  int32_t previous_kbps = 0;
  for (int32_t i = 0; i < QUARTET_RATE_COUNT; ++i) {
    const QuartetRate rate = quartet_rate_at(i);
    SCOPED_TRACE(rate.kbps);
    EXPECT_GT(rate.kbps, previous_kbps);  // ascending
    previous_kbps = rate.kbps;
    EXPECT_LE(rate.frame_bytes, QUARTET_MAX_FRAME_BYTES);
    // The rate follows from the bits of a whole frame, so mono and stereo must give the same key
    // for the same frame size.
    for (int32_t channels : {1, 2}) {
      EXPECT_EQ(compute_rate_key(channels * QUARTET_FRAME_SAMPLES, channels, 8 * rate.frame_bytes,
                                 QUARTET_SAMPLE_RATE),
                rate.kbps);
    }
    // The decoder's share is the same for both channels, while the encoder rows below may split
    // the frame unevenly as long as the parts add up to it.
    EXPECT_EQ(2 * decoder_channel_bytes(rate.kbps), rate.frame_bytes);
    const EncoderRate* row = encoder_rate(rate.kbps);
    // Fatal, because the row is dereferenced next.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->separate_bytes[0] + row->separate_bytes[1], rate.frame_bytes);
    EXPECT_EQ(row->joint_bytes[0] + row->joint_bytes[1], rate.frame_bytes);
    // The two lookups must be each other's inverse for every listed rate.
    EXPECT_EQ(quartet_frame_bytes_of_kbps(rate.kbps), rate.frame_bytes);
    EXPECT_EQ(quartet_kbps_of_frame_bytes(rate.frame_bytes), rate.kbps);

    // The mode a request of 0 takes: the rate's default in the exported
    // (reference) encoder; joint in the perceptual one, which divides the
    // frame between the channels as the signal asks.
    for (int32_t strategy : {ENCODER_REFERENCE, ENCODER_PERCEPTUAL}) {
      void* encoder = nullptr;
      ASSERT_EQ(OpenEncoder(&encoder), QUARTET_OK);
      ASSERT_EQ(init_encoder_with_strategy(encoder, 2 * QUARTET_FRAME_SAMPLES, 2, 0,
                                           8 * rate.frame_bytes, QUARTET_SAMPLE_RATE, strategy),
                QUARTET_OK);
      const int32_t expected =
          strategy == ENCODER_REFERENCE ? quartet_default_stereo_mode(rate.kbps) : MODE_JOINT;
      EXPECT_EQ(encoder_stereo_mode(encoder), expected) << strategy;
      mqFreeEncoder(encoder);
      CloseEncoder(encoder);
    }
  }
  // The largest size is really used by the last row, so the bound checked in the loop is tight and
  // not just large enough.
  EXPECT_EQ(quartet_rate_at(QUARTET_RATE_COUNT - 1).frame_bytes, QUARTET_MAX_FRAME_BYTES);
}

TEST(HeaderRates, ValuesOutsideTheTableGiveZero) {
  // The nearest index on either side of the table, and the most negative one.
  for (int32_t index : {-1, QUARTET_RATE_COUNT, INT32_MIN}) {
    EXPECT_EQ(quartet_rate_at(index).kbps, 0);
    EXPECT_EQ(quartet_rate_at(index).frame_bytes, 0);
  }
  // 187 is what 544 bytes computes to, 384 a frame size and not a rate.
  for (int32_t kbps : {0, -33, 34, 187, 353, 384}) {
    EXPECT_EQ(quartet_frame_bytes_of_kbps(kbps), 0) << kbps;
    EXPECT_EQ(quartet_default_stereo_mode(kbps), 0) << kbps;
  }
  // 96 bytes make 96 * 8 * 44100 / 1024 = 33075 bits per second, the 33 kbps frame; 95 and 97 show
  // that a near miss is not rounded to it. 132 is a rate in kbps, that of 384 bytes, and not a
  // frame size.
  for (int32_t bytes : {0, 95, 97, 132, 2048})
    EXPECT_EQ(quartet_kbps_of_frame_bytes(bytes), 0) << bytes;
}

TEST(HeaderRates, DefaultModeChangesAt105) {
  EXPECT_EQ(quartet_default_stereo_mode(33), QUARTET_MODE_JOINT);
  // 94 and 105 hold the switch from both sides.
  EXPECT_EQ(quartet_default_stereo_mode(94), QUARTET_MODE_JOINT);
  EXPECT_EQ(quartet_default_stereo_mode(105), QUARTET_MODE_SEPARATE);
  EXPECT_EQ(quartet_default_stereo_mode(352), QUARTET_MODE_SEPARATE);
}

// The expected frames are (samples + 2189) / 1024 rounded up, and the flush calls are those frames
// less the input's own, samples / 1024 rounded up. For 1908 samples that is 4097 / 1024, so 5
// frames, less 2 input frames: 3 flush calls. One sample fewer fills 4 frames exactly and needs
// only 2. The last case, 2^40 samples, fails if the arithmetic is done in 32 bits.
TEST(HeaderStream, FramesAndFlushCallsAroundFrameEdges) {
  struct Case {
    uint64_t samples, frames, flush;
  };
  // The delay is 2189 = 2 x 1024 + 141: 883 + 2189 fills three frames exactly.
  const Case cases[] = {{0, 3, 3},      {1, 3, 2},
                        {883, 3, 2},    {884, 4, 3},
                        {1024, 4, 3},   {1025, 4, 2},
                        {1907, 4, 2},   {1908, 5, 3},
                        {44100, 46, 2}, {uint64_t(1) << 40, (uint64_t(1) << 30) + 3, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(quartet_frames_for_samples(c.samples), c.frames) << c.samples;
    EXPECT_EQ(quartet_flush_calls(c.samples), c.flush) << c.samples;
  }
}

TEST(HeaderText, EveryResultCodeHasItsOwnText) {
  const int32_t codes[] = {QUARTET_OK,
                           QUARTET_E_ENCODER_SETUP,
                           QUARTET_E_NO_INSTANCE,
                           QUARTET_E_DECODE_FAILED,
                           QUARTET_E_OUTOFMEMORY,
                           QUARTET_E_INVALIDARG};
  // 1 is none of the listed codes, so its text is the fallback the others are compared with.
  const std::string unknown = quartet_strerror(1);
  std::set<std::string> texts;
  for (int32_t code : codes) {
    const std::string text = quartet_strerror(code);
    EXPECT_NE(text, unknown) << code;
    texts.insert(text);
  }
  // The set drops equal texts, so a full count means that no two codes share one.
  EXPECT_EQ(texts.size(), std::size(codes));
  EXPECT_EQ(std::string(quartet_strerror(-1)), unknown);
  // The constant does not fit a signed 32-bit integer, so the cast makes it a negative code, again
  // one outside the list.
  EXPECT_EQ(std::string(quartet_strerror(int32_t(0x80040246))), unknown);
}

}  // namespace
}  // namespace quartet
