#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "channel_state.h"
#include "dsp/joint_stereo.h"

namespace quartet {
namespace {

// Four band blocks of 256 samples per channel, each band filled with its own level.
struct Pair {
  std::vector<float> ch0 = std::vector<float>(1024, 0.0f);
  std::vector<float> ch1 = std::vector<float>(1024, 0.0f);

  void fill(int32_t band, float level0, float level1) {
    for (int32_t i = 0; i < 256; ++i) {
      const float sign = i % 2 == 0 ? 1.0f : -1.0f;  // mean magnitude stays the level
      ch0[static_cast<std::size_t>(256 * band + i)] = sign * level0;
      ch1[static_cast<std::size_t>(256 * band + i)] = sign * level1;
    }
  }
  float* band0(int32_t b) { return &ch0[static_cast<std::size_t>(256 * b)]; }
  float* band1(int32_t b) { return &ch1[static_cast<std::size_t>(256 * b)]; }
  // The four band blocks of a channel, as the stereo functions take them.
  std::array<float*, 4> blocks0() { return {band0(0), band0(1), band0(2), band0(3)}; }
  std::array<float*, 4> blocks1() { return {band1(0), band1(1), band1(2), band1(3)}; }
};

class ChooseJointStereo : public ::testing::Test {
 protected:
  void SetUp() override {
    r0_.num_bands = 4;
    r1_.num_bands = 4;
    for (int32_t k = 0; k < 4; ++k) r1_.band_modes[k] = 3;
  }
  void choose() {
    choose_joint_stereo(&r0_, &r1_, pair_.blocks0().data(), pair_.blocks1().data(), &next_);
  }
  ChannelState r0_{};
  ChannelState r1_{};
  JointChoice next_{};
  Pair pair_;
};

TEST_F(ChooseJointStereo, BandModesFollowTheLevels) {
  pair_.fill(0, 100.0f, 100.0f);  // equal channels: plain sum and difference
  pair_.fill(1, 100.0f, 0.0f);    // silent second channel
  pair_.fill(2, 0.0f, 100.0f);    // silent first channel
  pair_.fill(3, 25.0f, 200.0f);   // exactly 8 x S0 = S1 (the threshold after mode 3)
  choose();
  EXPECT_EQ(next_.band_modes[0], 3);
  EXPECT_EQ(next_.band_modes[1], 1);
  EXPECT_EQ(next_.band_modes[2], 0);
  EXPECT_EQ(next_.band_modes[3], 0);
  EXPECT_EQ(next_.weight_index, 15);  // channel 1 codes every band
}

TEST_F(ChooseJointStereo, ThresholdsDependOnTheCodedModeAndSilenceKeepsIt) {
  r1_.band_modes[0] = 0;  // after mode 0, S1 >= 4 S0 keeps mode 0
  r1_.band_modes[1] = 1;  // after mode 1, S0 >= 4 S1 keeps mode 1
  r1_.band_modes[2] = 0;  // silent band: the mode stays
  r1_.band_modes[3] = 3;
  pair_.fill(0, 25.0f, 100.0f);
  pair_.fill(1, 100.0f, 25.0f);
  pair_.fill(3, 25.0f, 100.0f);  // 4 x is not enough after mode 3
  choose();
  EXPECT_EQ(next_.band_modes[0], 0);
  EXPECT_EQ(next_.band_modes[1], 1);
  EXPECT_EQ(next_.band_modes[2], 0);
  EXPECT_EQ(next_.band_modes[3], 3);
}

TEST_F(ChooseJointStereo, WeightingFromTheUncodedBands) {
  r1_.num_bands = 2;
  pair_.fill(0, 10.0f, 80.0f);
  pair_.fill(2, 300.0f, 100.0f);  // channel 0 louder by 3 in the uncoded bands
  pair_.fill(3, 300.0f, 100.0f);
  choose();
  EXPECT_EQ(next_.band_modes[2], 3);  // 30000 x never reached
  EXPECT_EQ(next_.weight_index, 12);

  pair_.fill(2, 100.0f, 100.0f);
  pair_.fill(3, 100.0f, 100.0f);
  choose();
  EXPECT_EQ(next_.weight_index, 15);  // equal levels: q = 1
}

TEST_F(ChooseJointStereo, NoWeightingWhenABandOnlyChannel0CodesIsNotPlain) {
  r0_.num_bands = 3;
  r1_.num_bands = 2;
  pair_.fill(2, 0.0f, 0.0f);
  r1_.band_modes[2] = 1;  // silent: stays 1
  pair_.fill(3, 300.0f, 100.0f);
  choose();
  EXPECT_EQ(next_.band_modes[2], 1);
  EXPECT_EQ(next_.weight_index, 15);
}

TEST(WeightIndexFromLevels, Cases) {
  struct Case {
    float a;
    float b;
    int32_t index;
  };
  for (const Case& c : {Case{0.0f, 0.0f, 15}, Case{3.0f, 1.0f, 12}, Case{1.0f, 3.0f, 4},
                        Case{5.0f, 5.0f, 15}, Case{1.0f, 0.0f, 8}, Case{0.0f, 2.0f, 0}}) {
    int32_t index = -1;
    EXPECT_EQ(weight_index_from_levels(c.a, c.b, &index), c.index) << c.a << " " << c.b;
    EXPECT_EQ(index, c.index);
  }
}

TEST(WeightPair, LouderChannelKeepsThePower) {
  const WeightPair none = weight_pair(15);
  EXPECT_EQ(none.w0, 1.0f);
  EXPECT_EQ(none.w1, 1.0f);
  const WeightPair first_louder = weight_pair(12);
  EXPECT_FLOAT_EQ(first_louder.w1, 4.0f / 7.0f);
  EXPECT_FLOAT_EQ(first_louder.w0, std::sqrt(2.0f - (4.0f / 7.0f) * (4.0f / 7.0f)));
  const WeightPair second_louder = weight_pair(4);
  EXPECT_EQ(second_louder.w0, first_louder.w1);
  EXPECT_EQ(second_louder.w1, first_louder.w0);
}

// Encoder matrixing followed by the decoder's unmatrixing returns L and R for
// every pair of modes, including the 8-sample transition (any alpha, beta).
TEST(JointStereo, MatrixThenUnmatrixIsIdentity) {
  for (int32_t from = 0; from < 4; ++from) {
    for (int32_t to = 0; to < 4; ++to) {
      if (from == 2 || to == 2) continue;  // never chosen by the encoder
      Pair pair;
      for (int32_t i = 0; i < 1024; ++i) {
        pair.ch0[static_cast<std::size_t>(i)] = static_cast<float>((i * 37) % 101 - 50);
        pair.ch1[static_cast<std::size_t>(i)] = static_cast<float>((i * 53) % 97 - 48);
      }
      const Pair original = pair;
      int32_t encoder_from[4];
      int32_t encoder_to[4];
      ChannelState previous{};
      ChannelState decoder_r1{};
      decoder_r1.prev = &previous;
      previous.num_bands = 4;
      previous.prev_num_bands = 4;
      previous.weight_index = 15;
      previous.prev_weight_index = 15;
      for (int32_t k = 0; k < 4; ++k) {
        encoder_from[k] = previous.prev_band_modes[k] = from;
        encoder_to[k] = previous.band_modes[k] = to;
      }
      const std::array<float*, 4> b0 = pair.blocks0();
      const std::array<float*, 4> b1 = pair.blocks1();
      matrix_bands(b0.data(), b1.data(), encoder_from, encoder_to);
      apply_joint_stereo(b0.data(), b1.data(), &decoder_r1);
      for (int32_t i = 0; i < 1024; ++i) {
        const auto n = static_cast<std::size_t>(i);
        ASSERT_NEAR(pair.ch0[n], original.ch0[n], 1e-4) << from << to << " " << i;
        ASSERT_NEAR(pair.ch1[n], original.ch1[n], 1e-4) << from << to << " " << i;
      }
    }
  }
}

TEST(JointStereo, EncoderModesGiveTheirSignals) {
  Pair pair;
  pair.fill(0, 6.0f, 2.0f);
  pair.fill(1, 6.0f, 2.0f);
  pair.fill(2, 6.0f, 2.0f);
  const int32_t modes[4] = {3, 0, 1, 3};
  matrix_bands(pair.blocks0().data(), pair.blocks1().data(), modes, modes);
  EXPECT_EQ(pair.ch0[0], 4.0f);     // (L + R) / 2
  EXPECT_EQ(pair.ch1[0], 2.0f);     // mode 3: (L - R) / 2
  EXPECT_EQ(pair.ch1[256], 3.0f);   // mode 0: L / 2
  EXPECT_EQ(pair.ch1[512], -1.0f);  // mode 1: -R / 2
  EXPECT_EQ(pair.ch0[768], 0.0f);
}

class ApplyJointStereo : public ::testing::Test {
 protected:
  void SetUp() override {
    r1_.prev = &p_;
    for (int32_t k = 0; k < 4; ++k) p_.band_modes[k] = p_.prev_band_modes[k] = 3;
    p_.weight_index = p_.prev_weight_index = 15;
    p_.num_bands = p_.prev_num_bands = 4;
    for (int32_t b = 0; b < 4; ++b) pair_.fill(b, 5.0f, 2.0f);
  }
  void apply() { apply_joint_stereo(pair_.blocks0().data(), pair_.blocks1().data(), &r1_); }
  ChannelState p_{};
  ChannelState r1_{};
  Pair pair_;
};

TEST_F(ApplyJointStereo, PlainModesAreSumAndDifference) {
  apply();
  for (int32_t i = 0; i < 1024; ++i) {
    const float sign = i % 2 == 0 ? 1.0f : -1.0f;
    ASSERT_EQ(pair_.ch0[static_cast<std::size_t>(i)], sign * 7.0f) << i;
    ASSERT_EQ(pair_.ch1[static_cast<std::size_t>(i)], sign * 3.0f) << i;
  }
}

// Index 12 in the bands channel 1 leaves out: channel 0 gets sqrt(2 - d^2), channel 1 d = 4/7,
// reached from unit weights over the first 8 samples.
TEST_F(ApplyJointStereo, WeightsTheUncodedBandsWithTransition) {
  for (int32_t b = 0; b < 4; ++b) pair_.fill(b, 5.0f, 0.0f);
  p_.num_bands = 2;
  p_.weight_index = 12;
  apply();
  const WeightPair w = weight_pair(12);
  EXPECT_EQ(pair_.ch0[256 + 100], 5.0f);  // coded band: no weight
  EXPECT_EQ(pair_.ch1[256 + 100], 5.0f);
  for (int32_t i = 0; i < 256; ++i) {
    const float sign = i % 2 == 0 ? 1.0f : -1.0f;
    const float t = i < 8 ? i * 0.125f : 1.0f;
    const float w0 = i < 8 ? (1.0f - t) * 1.0f + t * w.w0 : w.w0;
    const float w1 = i < 8 ? (1.0f - t) * 1.0f + t * w.w1 : w.w1;
    ASSERT_FLOAT_EQ(pair_.ch0[static_cast<std::size_t>(512 + i)], sign * 5.0f * w0) << i;
    ASSERT_FLOAT_EQ(pair_.ch1[static_cast<std::size_t>(768 + i)], sign * 5.0f * w1) << i;
  }
  EXPECT_FLOAT_EQ(pair_.ch1[768 + 9] / pair_.ch0[768 + 9],
                  (4.0f / 7.0f) / std::sqrt(2.0f - 16.0f / 49.0f));
}

}  // namespace
}  // namespace quartet
