/*
 * Checks the encoder's analysis at two levels: transform_bands for one channel, and analyse_frame
 * for a stereo pair. The first fixture predicts band 1 on its own by joining the old and new
 * blocks, dividing by the gain curve and calling mdct_band, then demands bit-equal results.
 * Because the transform replaces its history, the old block must be saved before each run. The
 * second fixture feeds whole frames through an encoder configuration, whose analysis state carries
 * over between calls, and counts the gain points set in the records.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dsp/gain_control.h"
#include "dsp/transform.h"
#include "encoder/analysis.h"
#include "encoder_fixture.h"

namespace quartet {
namespace {

class EncoderAnalysis : public ::testing::Test {
 protected:
  std::vector<float> block = std::vector<float>(256);
  std::vector<float> spectrum = std::vector<float>(1024, 0.0f);
  std::vector<float> expected = std::vector<float>(256);
  std::vector<float> window = std::vector<float>(512);
  TransformState transform{};
  GainBand prev[4] = {};
  GainBand cur[4] = {};

  void SetUp() override {
    ASSERT_EQ(build_window(512, 1.0, window.data()), 0);
    // The state holds only a pointer into the window vector, so that vector must not be resized
    // while the transform is in use.
    transform.window = window.data();
    // The pattern repeats every 13 samples and 256 is not a multiple of 13, so each band's history
    // starts at a different phase and a mix-up of bands would show.
    for (int i = 0; i < 1024; ++i) transform.history[i] = static_cast<float>((i * 7) % 13) - 6.0f;
    for (int i = 0; i < 256; ++i) block[i] = static_cast<float>((i * 5) % 11) - 5.0f;
  }
  void run() {
    // All four bands get the same block; they differ only in history and gain points.
    const float* const four[4] = {block.data(), block.data(), block.data(), block.data()};
    ASSERT_EQ(transform_bands(four, spectrum.data(), prev, cur, 4, &transform), 0);
  }
  // The transform of band 1 from [history, block] divided by the given curve.
  void expect_band1(const float* curve) {
    std::vector<float> input(512);
    for (int i = 0; i < 256; ++i) input[i] = transform_history_band1[i];
    for (int i = 0; i < 256; ++i) input[256 + i] = block[i];
    if (curve != nullptr) {
      // The encoder divides by the curve; a null curve stands for no gain change and leaves the
      // samples as they are.
      for (int i = 0; i < 512; ++i) input[i] = input[i] / curve[i];
    }
    mdct_band(input.data(), expected.data(), window.data(), 1);
    // Exact equality is fair here, since the prediction goes through the same mdct_band with the
    // same window.
    for (int k = 0; k < 256; ++k) ASSERT_EQ(spectrum[256 + k], expected[k]) << k;
  }
  std::vector<float> transform_history_band1;
  // Copies band 1's 256 samples of history. Call it before run(), which overwrites them with the
  // new block.
  void keep_history() {
    transform_history_band1.assign(transform.history + 256, transform.history + 512);
  }
};

TEST_F(EncoderAnalysis, NoGainPointsTransformTheRawBlocks) {
  keep_history();
  run();
  expect_band1(nullptr);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(transform.history[256 + i], block[i]);  // middle block kept
}

TEST_F(EncoderAnalysis, PreviousPointsAloneStillShapeTheOlderBlock) {
  prev[1].npoints = 1;
  prev[1].level_code[0] = 6;
  prev[1].location[0] = 3;
  std::vector<float> curve(512);
  ASSERT_EQ(build_gain_curve(512, &prev[1], &cur[1], curve.data()), 0);
  // The current block has no points of its own, so the curve is flat over the newer half.
  for (int i = 256; i < 512; ++i) ASSERT_EQ(curve[i], 1.0f);
  // A curve that were 1 throughout would make this test the same as the one without gain points.
  EXPECT_NE(curve[0], 1.0f);
  keep_history();
  run();
  expect_band1(curve.data());
}

// Two channels through analyse_frame.
class EncoderFrontEnd : public ::testing::Test {
 protected:
  std::vector<float> left = std::vector<float>(1024, 0.0f);
  std::vector<float> right = std::vector<float>(1024, 0.0f);
  // The spectra start at 1, not 0, so the silence test can tell written zeros from lines that were
  // never touched.
  std::vector<float> spec0 = std::vector<float>(1024, 1.0f);
  std::vector<float> spec1 = std::vector<float>(1024, 1.0f);

  int32_t analyse(CodecConfig* c) {
    // The records get their band count here, before the analysis that is to fill them.
    for (int ch = 0; ch < 2; ++ch) c->channel[ch]->num_bands = c->encoder_channels[ch]->max_bands;
    const float* const in[2] = {left.data(), right.data()};
    float* const out[2] = {spec0.data(), spec1.data()};
    ChannelState* const records[2] = {c->channel[0], c->channel[1]};
    return analyse_frame(in, out, records, c->analysis_states, 2, c->stereo_mode);
  }
  int32_t points(const ChannelState* r) {
    int32_t n = 0;
    for (int b = 0; b < 4; ++b) n += r->gain[b].npoints;
    return n;
  }
};

TEST_F(EncoderFrontEnd, SilenceGivesZeroSpectraAndNoPoints) {
  test::EncoderConfig enc(132, MODE_JOINT);
  // Several calls let the silence pass from the look-ahead into the current block.
  for (int call = 0; call < 3; ++call) {
    ASSERT_EQ(analyse(enc.config()), 0);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(spec0[i], 0.0f);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(spec1[i], 0.0f);
    EXPECT_EQ(points(enc.config()->channel[0]) + points(enc.config()->channel[1]), 0);
  }
}

// A burst in left and its negative in right: the average stays silent and
// only the difference carries the transient, so only channel 1 gets points in
// joint mode, while both do when coded separately.
TEST_F(EncoderFrontEnd, JointPairIsMatrixedBeforeTransientDetection) {
  for (int32_t mode : {MODE_JOINT, MODE_SEPARATE}) {
    // A new encoder per mode, so no history from the first mode leaks into the second.
    test::EncoderConfig enc(132, mode);
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    // A silent frame first gives the burst a quiet block to rise from.
    ASSERT_EQ(analyse(enc.config()), 0);
    for (int i = 0; i < 1024; ++i) {
      // The values 12000, -6000, -6000 sum to zero, so the burst is strong but carries next to no
      // offset.
      left[i] = (i % 3 == 0 ? 1.0f : -0.5f) * 12000.0f;
      right[i] = -left[i];
    }
    ASSERT_EQ(analyse(enc.config()), 0);  // the burst enters the look-ahead
    ASSERT_EQ(analyse(enc.config()), 0);  // and now rises inside the current block
    const int32_t p0 = points(enc.config()->channel[0]);
    const int32_t p1 = points(enc.config()->channel[1]);
    if (mode == MODE_JOINT) {
      EXPECT_EQ(p0, 0);
      EXPECT_GT(p1, 0);
    } else {
      EXPECT_GT(p0, 0);
      EXPECT_GT(p1, 0);
    }
  }
}

}  // namespace
}  // namespace quartet
