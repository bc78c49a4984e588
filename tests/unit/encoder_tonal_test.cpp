/*
 * Checks how tonal peaks are taken out of a 1024-line spectrum and what they cost in bits. A test
 * writes peaks into the spectrum, derives the group indices and their mean from it, sets the band
 * count and then runs the extraction. The extraction works on the fixture's own arrays, so
 * afterwards the tests read the components from the channel record and the residue from the
 * spectrum. The derived values are not refreshed by themselves: they have to be computed after the
 * last change to the spectrum and before the extraction. The bits reported as used are compared
 * with a separate count over the record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "encoder/bit_count.h"
#include "encoder/quantise.h"
#include "encoder/tonal_extraction.h"
#include "encoder_fixture.h"
#include "tables.h"

namespace quartet {
namespace {

class EncoderTonal : public ::testing::Test {
 protected:
  test::CodingTables tables;
  std::unique_ptr<ChannelState> r = tables.record();
  std::vector<float> spectrum = std::vector<float>(1024, 0.0f);
  int32_t group_sf[256] = {};
  float mean = 0.0f;

  void set_up_bands(int32_t bands) {
    r->num_bands = bands;
    r->tonal_table_mode = 1;
  }
  // group_sf and mean as the allocation computes them.
  void index_groups() {
    int32_t sum = 0;
    for (int g = 0; g < 256; ++g) {
      group_sf[g] = lines_scale_factor_index(&spectrum[4 * g], 4);
      sum += group_sf[g];
    }
    // The factor is 1 / 256, the mean over all groups, including those above the bands in use.
    mean = static_cast<float>(sum) * 0.00390625f;
  }
  // The calls pass 64 groups for each band, since a band is 256 lines and a group is 4.
  int32_t extract(int32_t avail, int32_t groups, int32_t bands) {
    return extract_tonal_components(avail, groups, bands, mean, group_sf, spectrum.data(), r.get());
  }
};

TEST_F(EncoderTonal, NoGroupFarAboveTheMeanGivesNothing) {
  // A peak falls into 147 of the 256 groups and pulls the mean up. A peak group then lies only 109
  // / 256 of the index gap above the mean, under 27 even for a gap of 63, and so misses the 32
  // needed.
  for (int i = 0; i < 1024; ++i) spectrum[i] = (i % 7 == 0) ? 3000.0f : 1.0f;  // index 40 vs 16
  index_groups();
  set_up_bands(4);
  EXPECT_EQ(extract(5000, 256, 4), 0);
  EXPECT_EQ(r->num_tonal_groups, 0);
  EXPECT_EQ(r->num_tonal_components, 0);
}

TEST_F(EncoderTonal, PureToneBecomesComponentsAndLeavesOnlyTheResidue) {
  spectrum[101] = 12000.0f;
  spectrum[102] = -7000.0f;
  spectrum[105] = 3000.0f;
  index_groups();
  ASSERT_GT(static_cast<float>(group_sf[25]), mean + 32.0f);
  set_up_bands(2);
  const int32_t used = extract(2000, 128, 2);
  ASSERT_EQ(r->num_tonal_groups, 1);
  ASSERT_EQ(r->num_tonal_components, 2);  // groups 25 and 26
  // 8 bits for the group, 12 for the one band in use and 36 for each component: 92, or 99 with the
  // 7 added below.
  EXPECT_EQ(used, 2 + 6 + 12 + 2 * 36);
  EXPECT_EQ(used + 7, count_tonal_bits(r.get()));  // with the group count and the mode
  const TonalComponent& c = r->tonal_components[0];
  EXPECT_EQ(c.position, 100);
  EXPECT_EQ(c.sf_index, scale_factor_index(12000.0f));
  const float scale = tables.config()->sf_table[c.sf_index];
  EXPECT_GT(scale, 12000.0f);
  EXPECT_EQ(c.values[0], 0);
  EXPECT_EQ(c.values[1], quantise_tonal_value(12000.0f, scale, 31));
  EXPECT_EQ(c.values[2], quantise_tonal_value(-7000.0f, scale, 31));
  // The index is updated after the subtraction; otherwise the same group would still look like a
  // peak.
  EXPECT_LT(group_sf[25], mean + 32.0f);
  // Rounding to steps of scale / 31.5 errs by at most scale / 63, so a limit of 300 has room for
  // scales up to 18900.
  EXPECT_LT(std::abs(spectrum[101]), 12000.0f / 40);
}

TEST_F(EncoderTonal, EighthCandidateOfABlockGoesToASecondGroup) {
  // A floor of 1.0 keeps the residues of the components below the threshold.
  std::fill(spectrum.begin(), spectrum.end(), 1.0f);
  for (int g = 16; g < 24; ++g) spectrum[4 * g + 1] = 20000.0f;  // 8 groups of block 1
  index_groups();
  set_up_bands(1);
  extract(5000, 64, 1);
  ASSERT_EQ(r->num_tonal_groups, 2);
  // A block spans 64 lines, here 64 to 127, and one tonal group lists at most 7 components in it.
  EXPECT_EQ(r->tonal_groups[0].block_count[1], 7);
  EXPECT_EQ(r->tonal_groups[1].block_count[1], 1);
  EXPECT_EQ(r->tonal_components[7].position, 4 * 23);
  EXPECT_EQ(r->num_tonal_components, 8);
}

TEST_F(EncoderTonal, ComponentThatDoesNotFitIsTakenBackButItsBandStays) {
  std::fill(spectrum.begin(), spectrum.end(), 1.0f);
  spectrum[10] = 20000.0f;   // band 0
  spectrum[300] = 20000.0f;  // band 1
  index_groups();
  set_up_bands(2);
  // Group 8 bits, band 0: 12 + 36, band 1: 12, then 36 more would pass the
  // budget. The second pass tries the refused peak again in a second group.
  const int32_t avail = 8 + 48 + 12 + 30;
  // The budget is 98 bits. The first pass spends 68 and would need 104; the second adds 8 + 12 to
  // reach 88 and would need 124.
  const int32_t used = extract(avail, 128, 2);
  EXPECT_EQ(used, (8 + 48 + 12) + (8 + 12));
  EXPECT_EQ(r->num_tonal_components, 1);
  ASSERT_EQ(r->num_tonal_groups, 2);
  for (int g = 0; g < 2; ++g) {
    EXPECT_EQ(r->tonal_groups[g].band_used[1], 1);
    EXPECT_EQ(r->tonal_groups[g].block_count[4], 0);
  }
  EXPECT_EQ(used + 7, count_tonal_bits(r.get()));
  EXPECT_EQ(spectrum[300], 20000.0f);  // not subtracted
}

TEST_F(EncoderTonal, SixtyFourComponentsInUseTakeNoMore) {
  // 100 candidates, 8 in each block: few enough to stand 32 steps above the mean.
  for (int g = 0; g < 200; g += 2) spectrum[4 * g] = 65000.0f;
  index_groups();
  set_up_bands(4);
  // The budget is far more than 64 components need, so the component limit ends the extraction and
  // not the bits.
  const int32_t used = extract(100000, 256, 4);
  EXPECT_EQ(r->num_tonal_components, 64);
  EXPECT_LE(r->num_tonal_groups, 2);
  EXPECT_EQ(used + 7, count_tonal_bits(r.get()));
  int32_t listed = 0;
  for (int g = 0; g < r->num_tonal_groups; ++g) {
    for (int b = 0; b < 16; ++b) listed += r->tonal_groups[g].block_count[b];
  }
  EXPECT_EQ(listed, 64);
}

TEST_F(EncoderTonal, LoudestPeaksTakeIndexSixtyThreeAndClippedValues) {
  spectrum[40] = 1.0e6f;  // far above 65536
  spectrum[41] = -40000.0f;
  index_groups();
  EXPECT_EQ(group_sf[10], 63);
  set_up_bands(1);
  extract(1000, 64, 1);
  // At least one, not exactly one: a clipped value removes only a small part of 1.0e6, so the
  // group can stand out again.
  ASSERT_GE(r->num_tonal_components, 1);
  EXPECT_EQ(r->tonal_components[0].position, 40);
  EXPECT_EQ(r->tonal_components[0].sf_index, 63);
  EXPECT_EQ(r->tonal_components[0].values[0], 31);
  EXPECT_EQ(r->tonal_components[0].values[1], -19);  // -40000 / 65536 * 31.5, rounded
}

TEST(EncoderTonalValue, RoundsHalfUpAndLimits) {
  // The value is scaled by 31.5, the limit plus one half, before rounding.
  EXPECT_EQ(quantise_tonal_value(0.5f / 31.5f, 1.0f, 31), 1);   // 0.5 rounds up
  EXPECT_EQ(quantise_tonal_value(-0.5f / 31.5f, 1.0f, 31), 0);  // -0.5 rounds up to 0
  // 0.999 * 31.5 = 31.47 rounds to 31 without needing the limit.
  EXPECT_EQ(quantise_tonal_value(0.999f, 1.0f, 31), 31);
  EXPECT_EQ(quantise_tonal_value(5.0f, 1.0f, 31), 31);
  EXPECT_EQ(quantise_tonal_value(-5.0f, 1.0f, 31), -31);
}

}  // namespace
}  // namespace quartet
