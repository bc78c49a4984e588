#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "encoder/reference/transient_detection.h"
#include "unit/gain_points.h"

namespace quartet {
namespace {

using test::gain_band;

// One band buffer: the block before (region 0), the current block (region 1)
// and the look-ahead (region 2), 256 samples each.
struct Band {
  std::vector<float> samples = std::vector<float>(768, 0.0f);
  void fill(int32_t from, int32_t to, float value) {
    for (int32_t i = from; i < to; ++i) samples[i] = (i % 2 ? -value : value);
  }
};

// prev_peak: the largest magnitude of the previous current block; block_peak,
// when given, receives that of this one.
GainBand detect(const Band& band, const GainBand& prev, float prev_peak = 0.0f,
                float* block_peak = nullptr) {
  GainBand cur{};
  float peak = -1.0f;
  EXPECT_EQ(
      detect_band_transients(band.samples.data(), TRANSIENT_SPAN, &prev, prev_peak, &cur, &peak),
      0);
  if (block_peak != nullptr) *block_peak = peak;
  return cur;
}

TEST(EncoderTransients, LoudLookAheadAfterSilenceAmplifiesTheWholeBlock) {
  Band band;
  band.fill(512, 768, 1000.0f);
  float peak = -1.0f;
  const GainBand cur = detect(band, GainBand{}, 0.0f, &peak);
  ASSERT_EQ(cur.npoints, 1);
  EXPECT_EQ(cur.location[0], 31);
  EXPECT_EQ(cur.level_code[0], 4 + 8);  // 1000 x 0.25 = 250: 8 octaves
  EXPECT_EQ(peak, 0.0f);
}

// The attack is measured from the previous block's peak on.
TEST(EncoderTransients, PreviousBlockPeakSetsWhereTheAttackStarts) {
  struct Case {
    float prev_peak;
    int32_t npoints, level_code;
  };
  const Case cases[] = {
      {4.0f, 1, 4 + 8},    // at or below 4 taken as quiet: 1000 x 0.25
      {100.0f, 1, 4 + 3},  // 1000 / 100: 3.3 octaves
      {499.0f, 1, 4 + 1},  // just over twice
      {500.0f, 0, 0},      // twice is no attack
  };
  Band band;
  band.fill(512, 768, 1000.0f);
  for (const Case& c : cases) {
    const GainBand cur = detect(band, GainBand{}, c.prev_peak);
    ASSERT_EQ(cur.npoints, c.npoints) << c.prev_peak;
    if (c.npoints > 0) {
      EXPECT_EQ(cur.level_code[0], c.level_code) << c.prev_peak;
    }
  }
}

TEST(EncoderTransients, PeaksAtOrBelowTenStartNothing) {
  Band band;
  band.fill(512, 768, 10.0f);
  EXPECT_EQ(detect(band, GainBand{}).npoints, 0);
  band.fill(512, 768, 10.5f);
  EXPECT_EQ(detect(band, GainBand{}).npoints, 1);
}

TEST(EncoderTransients, FallWithoutAttackOrPreviousPointsIsNotADecay) {
  Band band;
  band.fill(0, 256 + 64, 20000.0f);  // loud until segment 8 of the current block, then silent
  float peak = -1.0f;
  const GainBand cur = detect(band, GainBand{}, 0.0f, &peak);
  EXPECT_EQ(cur.npoints, 0);
  EXPECT_EQ(peak, 20000.0f);
}

TEST(EncoderTransients, AttacksNeverAddUpBeyondTenMinusThePreviousLevel) {
  Band band;
  band.fill(512, 768, 30000.0f);             // a 17-octave rise from silence
  GainBand prev = gain_band({{4 + 6, 12}});  // largest previous level 6
  GainBand cur = detect(band, prev);
  ASSERT_EQ(cur.npoints, 1);
  EXPECT_EQ(cur.level_code[0], 4 + 4);
  cur = detect(band, GainBand{});
  EXPECT_EQ(cur.level_code[0], 4 + 10);
}

TEST(EncoderTransients, DecaysAreCappedByTheAttacksAndByFour) {
  Band band;
  band.fill(0, 256 + 128, 20000.0f);  // silent from segment 16 on
  // Previous points at level 0 or below: nothing to cap the decays with.
  EXPECT_EQ(detect(band, gain_band({{4, 5}})).npoints, 0);
  EXPECT_EQ(detect(band, gain_band({{2, 5}})).npoints, 0);
  // A previous level of 9: decays still stop at 4.
  const GainBand cur = detect(band, gain_band({{4 + 9, 5}}));
  ASSERT_EQ(cur.npoints, 1);
  EXPECT_EQ(cur.location[0], 15);
  EXPECT_EQ(cur.level_code[0], 4 - 4);
}

TEST(EncoderTransients, DecayRightAtTheStartLandsAtLocationOne) {
  Band band;
  band.fill(224, 256, 8000.0f);  // only the last 32 samples before the block are loud
  const GainBand cur = detect(band, gain_band({{4 + 3, 20}}));
  // Segment 0 ramps into the amplified rest: a point at 0 three levels down.
  ASSERT_EQ(cur.npoints, 1);
  EXPECT_EQ(cur.location[0], 0);
  EXPECT_EQ(cur.level_code[0], 4 - 3);
}

TEST(EncoderTransients, AttackAndDecayInOneBlock) {
  Band band;
  band.fill(256 + 80, 256 + 160, 16000.0f);  // a burst over segments 10..19
  const GainBand cur = detect(band, GainBand{});
  ASSERT_EQ(cur.npoints, 2);
  EXPECT_EQ(cur.location[0], 9);   // ramp into the burst
  EXPECT_EQ(cur.location[1], 19);  // ramp into the quiet part after it
  EXPECT_GT(cur.level_code[0], cur.level_code[1]);
  EXPECT_EQ(cur.level_code[1], 4 - 4);  // the quiet end is raised by the decay cap
}

class EncoderLowBand : public ::testing::Test {
 protected:
  Band bands[4];
  GainBand prev[4] = {};
  GainBand cur[4] = {};
  float prev_peak[4] = {};
  float block_peak[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  const float* pointers[4] = {bands[0].samples.data(), bands[1].samples.data(),
                              bands[2].samples.data(), bands[3].samples.data()};
};

TEST_F(EncoderLowBand, StrongAttackInBandOneGivesQuietBandZeroAPoint) {
  bands[1].fill(256 + 8 * 13, 768, 5000.0f);
  bands[0].fill(0, 768, 16384.0f);
  ASSERT_EQ(detect_transients(pointers, prev, prev_peak, cur, block_peak), 0);
  ASSERT_GT(cur[1].npoints, 0);
  ASSERT_EQ(cur[1].location[0], 12);
  ASSERT_EQ(cur[0].npoints, 1);
  EXPECT_EQ(cur[0].location[0], 12);
  EXPECT_EQ(cur[0].level_code[0], 5);
}

TEST_F(EncoderLowBand, EachBandReportsThePeakOfItsCurrentBlock) {
  bands[1].fill(256 + 8 * 13, 768, 5000.0f);
  bands[0].fill(0, 768, 16384.0f);
  bands[2].fill(512, 768, 900.0f);  // look-ahead only
  ASSERT_EQ(detect_transients(pointers, prev, prev_peak, cur, block_peak), 0);
  EXPECT_EQ(block_peak[0], 16384.0f);
  EXPECT_EQ(block_peak[1], 5000.0f);
  EXPECT_EQ(block_peak[2], 0.0f);
  EXPECT_EQ(block_peak[3], 0.0f);
}

TEST_F(EncoderLowBand, LoudPreviousBlockInBandZeroPreventsThePoint) {
  bands[1].fill(256 + 8 * 13, 768, 5000.0f);
  bands[0].fill(0, 768, 16000.0f);
  prev_peak[0] = 16385.0f;
  ASSERT_EQ(detect_transients(pointers, prev, prev_peak, cur, block_peak), 0);
  ASSERT_GT(cur[1].npoints, 0);
  EXPECT_EQ(cur[0].npoints, 0);
  prev_peak[0] = 16384.0f;  // not above the limit: allowed
  GainBand again[4] = {};
  ASSERT_EQ(detect_transients(pointers, prev, prev_peak, again, block_peak), 0);
  EXPECT_EQ(again[0].npoints, 1);
}

TEST_F(EncoderLowBand, LoudSampleInBandZeroBeforeThePointPreventsIt) {
  bands[1].fill(256 + 8 * 13, 768, 5000.0f);
  bands[0].fill(0, 768, 16000.0f);                // steady: no points of its own
  bands[0].samples[256 + 8 * 13 - 1] = 16385.0f;  // inside the first (12 + 1) x 8 samples
  ASSERT_EQ(detect_transients(pointers, prev, prev_peak, cur, block_peak), 0);
  EXPECT_EQ(cur[0].npoints, 0);
  bands[0].samples[256 + 8 * 13 - 1] = 16000.0f;
  bands[0].samples[256 + 8 * 13] = 16385.0f;  // just after: allowed
  GainBand again[4] = {};
  ASSERT_EQ(detect_transients(pointers, prev, prev_peak, again, block_peak), 0);
  EXPECT_EQ(again[0].npoints, 1);
}

}  // namespace
}  // namespace quartet
