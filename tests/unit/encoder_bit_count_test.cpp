#include <gtest/gtest.h>

#include "encoder/bit_count.h"
#include "encoder_fixture.h"
#include "result.h"

namespace quartet {
namespace {

class EncoderBitCount : public ::testing::Test {
 protected:
  test::CodingTables tables;
  std::unique_ptr<ChannelState> r = tables.record();
};

TEST_F(EncoderBitCount, MinimalFramesAreTwentyFiveAndThirtyThreeBits) {
  build_minimal_frame(r.get());
  EXPECT_EQ(count_frame_bits(r.get()), 25);
  r->joint_second = 1;
  EXPECT_EQ(count_frame_bits(r.get()), 33);
}

TEST_F(EncoderBitCount, HeaderAndGainFields) {
  EXPECT_EQ(count_header_bits(r.get()), 8);
  r->joint_second = 1;
  EXPECT_EQ(count_header_bits(r.get()), 16);
  r->num_bands = 3;
  r->gain[0].npoints = 2;
  r->gain[2].npoints = 1;
  r->gain[3].npoints = 7;  // not coded
  EXPECT_EQ(count_gain_bits(r.get()), 3 * 3 + 9 * 3);
}

TEST_F(EncoderBitCount, NoTonalGroupsCostFiveBits) {
  r->num_bands = 4;
  r->tonal_table_mode = 1;
  EXPECT_EQ(count_tonal_bits(r.get()), 5);
}

TEST_F(EncoderBitCount, OneComponentInTheSecondOfTwoBandsCostsSixtyThreeBits) {
  r->num_bands = 2;
  r->tonal_table_mode = 1;
  r->num_tonal_groups = 1;
  TonalGroup& g = r->tonal_groups[0];
  g.wl = 7;
  g.values_code = 3;
  g.table_set = 1;
  g.band_used[1] = 1;
  g.block_count[5] = 1;
  g.block_components[5][0] = 0;
  r->num_tonal_components = 1;
  r->tonal_components[0].position = 5 * 64 + 12;
  const int32_t values[4] = {31, -31, 0, 5};
  for (int i = 0; i < 4; ++i) r->tonal_components[0].values[i] = values[i];
  EXPECT_EQ(count_tonal_bits(r.get()), 5 + 2 + 2 + 6 + 12 + 12 + 24);
}

TEST_F(EncoderBitCount, TableSetBitOnlyInModeThreeAndBadGroupsFail) {
  r->num_bands = 1;
  r->num_tonal_groups = 1;
  r->tonal_groups[0].wl = 3;
  r->tonal_groups[0].table_set = 0;
  r->tonal_table_mode = 0;
  EXPECT_EQ(count_tonal_bits(r.get()), 5 + 2 + 1 + 6);
  r->tonal_table_mode = 3;
  EXPECT_EQ(count_tonal_bits(r.get()), 5 + 2 + 1 + 6 + 1);
  r->tonal_groups[0].values_code = 8;
  EXPECT_EQ(count_tonal_bits(r.get()), RC_FAIL);
  r->tonal_groups[0].values_code = 0;
  r->tonal_groups[0].wl = 0;
  EXPECT_EQ(count_tonal_bits(r.get()), RC_FAIL);
  EXPECT_EQ(count_frame_bits(r.get()), RC_FAIL);
}

TEST_F(EncoderBitCount, ComponentAtTheTopCountsOnlyTheLinesThatExist) {
  r->num_bands = 4;
  r->num_tonal_groups = 1;
  r->tonal_table_mode = 1;
  TonalGroup& g = r->tonal_groups[0];
  g.wl = 7;
  g.values_code = 7;  // 8 lines, of which 4 exist at 1020
  g.table_set = 1;
  g.band_used[3] = 1;
  g.block_count[15] = 1;
  r->tonal_components[0].position = 1020;
  EXPECT_EQ(count_tonal_bits(r.get()), 5 + 2 + 4 + 6 + 12 + 12 + 4 * 6);
}

TEST_F(EncoderBitCount, SubbandOfWordLengthZeroCostsItsWordLengthField) {
  r->num_subbands = 1;
  EXPECT_EQ(count_spectrum_bits(r.get()), 3 + 6);
  r->num_subbands = 2;
  EXPECT_EQ(count_spectrum_bits(r.get()), 2 * 3 + 6);
  r->wl[1] = 1;  // 8 zero lines: four 1-bit words
  EXPECT_EQ(count_spectrum_bits(r.get()), 2 * 3 + 6 + 6 + 4);
  r->spectral_table_set = 1;  // four 4-bit words
  EXPECT_EQ(count_spectrum_bits(r.get()), 2 * 3 + 6 + 6 + 16);
  r->wl[1] = 8;
  EXPECT_EQ(count_spectrum_bits(r.get()), RC_FAIL);
}

}  // namespace
}  // namespace quartet
