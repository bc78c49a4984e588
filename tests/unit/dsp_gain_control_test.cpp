/*
 * Checks the 512-sample gain curve built from the points of a previous and a current band, and the
 * 8-sample ramp it is made of. The curve has 64 segments of 8 samples: locations of the previous
 * band count from segment 0, those of the current band from segment 32. A point {code, location}
 * has level code - 4 and holds the factor 2^-level up to its segment, where a ramp leads to the
 * next level, or to level 0 after the last point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/gain_control.h"
#include "result.h"
#include "unit/gain_points.h"

namespace quartet {
namespace {

using test::gain_band;

std::vector<float> curve(const GainBand& prev, const GainBand& cur) {
  // The expected factors are all positive, so a sample left at -1 shows that the curve was not
  // written there.
  std::vector<float> out(512, -1.0f);
  EXPECT_EQ(build_gain_curve(512, &prev, &cur, out.data()), 0);
  return out;
}

void expect_flat(const std::vector<float>& c, int32_t from, int32_t to, float value) {
  for (int32_t i = from; i < to; ++i) ASSERT_EQ(c[static_cast<std::size_t>(i)], value) << i;
}

// The ramp stops one step short of its target, which the next segment starts with: from 0.5 with
// step 1 the last sample is 0.5 * 2^(7/8), about 0.917.
void expect_ramp(const std::vector<float>& c, int32_t segment, float start, int32_t step) {
  for (int32_t j = 0; j < 8; ++j) {
    EXPECT_FLOAT_EQ(c[static_cast<std::size_t>(8 * segment + j)],
                    start * std::exp2(step * j / 8.0f))
        << "segment " << segment << " sample " << j;
  }
}

TEST(GainCurve, NoPointsIsUnity) { expect_flat(curve(gain_band({}), gain_band({})), 0, 512, 1.0f); }

TEST(GainCurve, CurrentPointCoversBothBlocksUpToItsLocation) {
  const std::vector<float> c = curve(gain_band({}), gain_band({{5, 31}}));  // level 1
  // Segment 32 + 31 = 63 starts at sample 504.
  expect_flat(c, 0, 504, 0.5f);
  expect_ramp(c, 63, 0.5f, 1);
}

TEST(GainCurve, PreviousPointShapesOnlyTheOlderBlock) {
  const std::vector<float> c = curve(gain_band({{6, 0}}), gain_band({}));  // level 2
  expect_ramp(c, 0, 0.25f, 2);
  expect_flat(c, 8, 512, 1.0f);
}

TEST(GainCurve, PreviousLevelsAddToTheCurrentFirstLevel) {
  // Current level 1 up to segment 40, previous level 2 on segments 0..10.
  const std::vector<float> c = curve(gain_band({{6, 10}}), gain_band({{5, 8}}));
  // Levels add as exponents: 2^-(1 + 2) = 0.125 up to sample 8 * 10.
  expect_flat(c, 0, 80, 0.125f);
  expect_ramp(c, 10, 0.125f, 2);
  expect_flat(c, 88, 320, 0.5f);
  expect_ramp(c, 40, 0.5f, 1);
  expect_flat(c, 328, 512, 1.0f);
}

TEST(GainCurve, FallingStepRampsDown) {
  // Level -2 then back to 0: the factor falls from 4 to 1 within segment 32 + 3.
  const std::vector<float> c = curve(gain_band({}), gain_band({{2, 3}}));
  expect_flat(c, 0, 280, 4.0f);
  expect_ramp(c, 35, 4.0f, -2);
  expect_flat(c, 288, 512, 1.0f);
}

TEST(GainCurve, PointNotAfterThePreviousOneIsIgnored) {
  const std::vector<float> skipped = curve(gain_band({}), gain_band({{5, 10}, {7, 4}, {6, 20}}));
  const std::vector<float> without = curve(gain_band({}), gain_band({{5, 10}, {6, 20}}));
  EXPECT_EQ(skipped, without);
  EXPECT_EQ(skipped[0], 0.5f);
  // Segment 50 lies between 32 + 10 and 32 + 20, where the second accepted point holds level 2.
  EXPECT_EQ(skipped[8 * 50], 0.25f);
}

TEST(GainCurve, Failures) {
  std::vector<float> out(512);
  const GainBand none = gain_band({});
  // Level 11 up to segment 32, then -2: adjacent exponents differ by 13.
  const GainBand step13 = gain_band({{15, 0}, {2, 31}});
  EXPECT_EQ(build_gain_curve(512, &none, &step13, out.data()), RC_FAIL);
  // Level 11 followed by -1 differs by exactly 12, the largest step accepted.
  const GainBand step12 = gain_band({{15, 0}, {3, 31}});
  EXPECT_EQ(build_gain_curve(512, &none, &step12, out.data()), 0);
  const GainBand bad_code = gain_band({{16, 3}});
  EXPECT_EQ(build_gain_curve(512, &none, &bad_code, out.data()), RC_FAIL);
  // The previous band's codes are checked too, not just the current ones.
  EXPECT_EQ(build_gain_curve(512, &bad_code, &none, out.data()), RC_FAIL);
  const GainBand bad_location = gain_band({{5, 32}});
  EXPECT_EQ(build_gain_curve(512, &none, &bad_location, out.data()), RC_FAIL);
}

TEST(GainRamp, StepsAndArguments) {
  float out[8];
  ASSERT_EQ(gain_ramp(out, 0.5f, 12, 8), 0);
  for (int32_t j = 0; j < 8; ++j) EXPECT_FLOAT_EQ(out[j], 0.5f * std::exp2(12 * j / 8.0f));
  ASSERT_EQ(gain_ramp(out, 8.0f, -3, 8), 0);
  for (int32_t j = 0; j < 8; ++j) EXPECT_FLOAT_EQ(out[j], 8.0f * std::exp2(-3 * j / 8.0f));
  // A zero step is refused, so a flat stretch cannot be made with this function.
  EXPECT_EQ(gain_ramp(out, 1.0f, 0, 8), RC_FAIL);
  EXPECT_EQ(gain_ramp(out, 1.0f, 13, 8), RC_FAIL);
  EXPECT_EQ(gain_ramp(out, 1.0f, -13, 8), RC_FAIL);
  EXPECT_EQ(gain_ramp(out, 1.0f, 1, 7), RC_FAIL);
}

}  // namespace
}  // namespace quartet
