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

struct Span {
  int32_t from, to;  // samples of the band buffer
  float value;
};

void expect_points(const GainBand& cur, const GainBand& expected, const char* name) {
  ASSERT_EQ(cur.npoints, expected.npoints) << name;
  for (int32_t k = 0; k < expected.npoints; ++k) {
    EXPECT_EQ(cur.location[k], expected.location[k]) << name << ", point " << k;
    EXPECT_EQ(cur.level_code[k], expected.level_code[k]) << name << ", point " << k;
  }
}

struct TransientCase {
  const char* name;
  Span span;
  GainBand prev;    // the previous frame's points (level code, location)
  float prev_peak;  // the largest magnitude of the previous current block
  GainBand points;  // expected
  float block_peak;
};

// Level codes are 4 + the level in octaves.
const TransientCase TRANSIENT_CASES[] = {
    {"loud look-ahead after silence amplifies the whole block",
     {512, 768, 1000.0f},
     {},
     0.0f,
     gain_band({{4 + 8, 31}}),
     0.0f},  // 1000 x 0.25 = 250: 8 octaves
    // The attack is measured from the previous block's peak on.
    {"previous peak at or below 4 counts as quiet",
     {512, 768, 1000.0f},
     {},
     4.0f,
     gain_band({{4 + 8, 31}}),
     0.0f},
    {"previous peak of 100", {512, 768, 1000.0f}, {}, 100.0f, gain_band({{4 + 3, 31}}), 0.0f},
    {"previous peak just under half",
     {512, 768, 1000.0f},
     {},
     499.0f,
     gain_band({{4 + 1, 31}}),
     0.0f},
    {"twice the previous peak is no attack", {512, 768, 1000.0f}, {}, 500.0f, {}, 0.0f},
    {"a peak of 10 starts nothing", {512, 768, 10.0f}, {}, 0.0f, {}, 0.0f},
    {"a peak just above 10 does", {512, 768, 10.5f}, {}, 0.0f, gain_band({{4 + 1, 31}}), 0.0f},
    {"a fall without attack or previous points is no decay",
     {0, 256 + 64, 20000.0f},
     {},
     0.0f,
     {},
     20000.0f},
    // A 17-octave rise from silence.
    {"attacks add up to at most 10 minus the previous level",
     {512, 768, 30000.0f},
     gain_band({{4 + 6, 12}}),
     0.0f,
     gain_band({{4 + 4, 31}}),
     0.0f},
    {"attacks add up to at most 10",
     {512, 768, 30000.0f},
     {},
     0.0f,
     gain_band({{4 + 10, 31}}),
     0.0f},
    // Silent from segment 16 on: previous points at level 0 or below leave
    // nothing to cap the decays with, a previous level of 9 still stops at 4.
    {"decays capped by a previous level 0",
     {0, 256 + 128, 20000.0f},
     gain_band({{4, 5}}),
     0.0f,
     {},
     20000.0f},
    {"decays capped by a previous level -2",
     {0, 256 + 128, 20000.0f},
     gain_band({{2, 5}}),
     0.0f,
     {},
     20000.0f},
    {"decays capped at 4",
     {0, 256 + 128, 20000.0f},
     gain_band({{4 + 9, 5}}),
     0.0f,
     gain_band({{4 - 4, 15}}),
     20000.0f},
    // Only the last 32 samples before the block are loud: segment 0 ramps
    // into the amplified rest.
    {"decay right at the start lands at location 1",
     {224, 256, 8000.0f},
     gain_band({{4 + 3, 20}}),
     0.0f,
     gain_band({{4 - 3, 0}}),
     0.0f},
    // A burst over segments 10..19: a ramp into it and one into the quiet
    // part after it, which the decay raises by 4, so the burst stands 6 above.
    {"attack and decay in one block",
     {256 + 80, 256 + 160, 16000.0f},
     {},
     0.0f,
     gain_band({{4 + 6, 9}, {4 - 4, 19}}),
     16000.0f},
};

TEST(EncoderTransients, PointsAndBlockPeakOfOneBand) {
  for (const TransientCase& c : TRANSIENT_CASES) {
    Band band;
    band.fill(c.span.from, c.span.to, c.span.value);
    GainBand cur{};
    float peak = -1.0f;
    ASSERT_EQ(detect_band_transients(band.samples.data(), TRANSIENT_SPAN, &c.prev, c.prev_peak,
                                     &cur, &peak),
              0)
        << c.name;
    expect_points(cur, c.points, c.name);
    EXPECT_EQ(peak, c.block_peak) << c.name;
  }
}

// Band 1 has a strong attack at segment 13 (a first point at 12), band 2 only
// a loud look-ahead; band 0 is steady, so it has no points of its own.
struct LowBandCase {
  const char* name;
  float band0;       // band 0's steady magnitude
  float prev_peak0;  // the largest magnitude of band 0's previous block
  int32_t loud_at;   // a sample of 16385 there, or -1
  bool point;        // band 0 gets one point at 12, level 1
};

const LowBandCase LOW_BAND_CASES[] = {
    {"band 0 at half of full scale gets the point", 16384.0f, 0.0f, -1, true},
    {"a loud previous block prevents it", 16000.0f, 16385.0f, -1, false},
    {"a previous block at half of full scale allows it", 16000.0f, 16384.0f, -1, true},
    // The first (12 + 1) x 8 samples of the current block count.
    {"a loud sample before the point prevents it", 16000.0f, 0.0f, 256 + 8 * 13 - 1, false},
    {"a loud sample just after allows it", 16000.0f, 0.0f, 256 + 8 * 13, true},
};

TEST(EncoderLowBand, BandZeroFollowsAStrongAttackOfBandOneOnlyWhenQuiet) {
  for (const LowBandCase& c : LOW_BAND_CASES) {
    Band bands[4];
    bands[1].fill(256 + 8 * 13, 768, 5000.0f);
    bands[2].fill(512, 768, 900.0f);
    bands[0].fill(0, 768, c.band0);
    if (c.loud_at >= 0) bands[0].samples[c.loud_at] = 16385.0f;
    const float* pointers[4] = {bands[0].samples.data(), bands[1].samples.data(),
                                bands[2].samples.data(), bands[3].samples.data()};
    GainBand prev[4] = {};
    GainBand cur[4] = {};
    const float prev_peak[4] = {c.prev_peak0, 0.0f, 0.0f, 0.0f};
    float block_peak[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    ASSERT_EQ(detect_transients(pointers, prev, prev_peak, cur, block_peak), 0) << c.name;
    ASSERT_GT(cur[1].npoints, 0) << c.name;
    ASSERT_EQ(cur[1].location[0], 12) << c.name;
    expect_points(cur[0], c.point ? gain_band({{5, 12}}) : GainBand{}, c.name);
    // Each band reports the peak of its current block.
    EXPECT_EQ(block_peak[0], c.loud_at >= 256 && c.loud_at < 512 ? 16385.0f : c.band0) << c.name;
    EXPECT_EQ(block_peak[1], 5000.0f) << c.name;
    EXPECT_EQ(block_peak[2], 0.0f) << c.name;
    EXPECT_EQ(block_peak[3], 0.0f) << c.name;
  }
}

}  // namespace
}  // namespace quartet
