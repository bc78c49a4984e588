// The bits of each part of a channel, counted by hand, against the counter;
// the writer and the parser must agree with it on every whole channel.
#include <gtest/gtest.h>

#include <vector>

#include "decoder/channel_limits.h"
#include "decoder/parse_channel.h"
#include "encoder/bit_count.h"
#include "encoder/frame_writer.h"
#include "encoder_fixture.h"
#include "result.h"

namespace quartet {
namespace {

enum class Part { kFrame, kHeader, kGain, kTonal, kSpectrum };

int32_t count_part(Part part, const ChannelState* r) {
  switch (part) {
    case Part::kFrame:
      return count_frame_bits(r);
    case Part::kHeader:
      return count_header_bits(r);
    case Part::kGain:
      return count_gain_bits(r);
    case Part::kTonal:
      return count_tonal_bits(r);
    case Part::kSpectrum:
      return count_spectrum_bits(r);
  }
  return RC_FAIL;
}

// A tonal group of one component of four values, in block 5 (band 1).
void one_component_in_band_one(ChannelState* r) {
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
}

// A group of one band whose only block count is 0.
void group_without_components(ChannelState* r, int32_t tonal_table_mode) {
  r->num_bands = 1;
  r->num_tonal_groups = 1;
  r->tonal_groups[0].wl = 3;
  r->tonal_groups[0].table_set = 0;
  r->tonal_table_mode = tonal_table_mode;
}

struct CountCase {
  const char* name;
  void (*set_up)(ChannelState* r);  // on a minimal frame
  Part part;
  int32_t bits;
};

const CountCase COUNT_CASES[] = {
    // Header 8, band count 2, gain 3, group count 5, subband count 5, table
    // set 1, one word length 3.
    {"minimal frame", [](ChannelState*) {}, Part::kFrame, 6 + 2 + 3 + 5 + 5 + 1 + 3},
    // The weighting index 4, four band modes 2 each and a constant 2 in place
    // of the header's 6.
    {"minimal joint second frame", [](ChannelState* r) { r->joint_second = 1; }, Part::kFrame,
     (4 + 4 * 2 + 2) + 2 + 3 + 5 + 5 + 1 + 3},
    {"header", [](ChannelState*) {}, Part::kHeader, 8},
    {"joint second header", [](ChannelState* r) { r->joint_second = 1; }, Part::kHeader, 16},
    {"gain of the coded bands only",
     [](ChannelState* r) {
       r->num_bands = 3;
       r->gain[0].npoints = 2;
       r->gain[2].npoints = 1;
       r->gain[3].npoints = 7;  // not coded
     },
     Part::kGain, 3 * 3 + 9 * 3},
    {"no tonal groups", [](ChannelState* r) { r->num_bands = 4; }, Part::kTonal, 5},
    // Groups 5, mode 2, two band bits, values 3 + wl 3, band 1's four block
    // counts 12, the component's index and offset 12, four 6-bit values.
    {"one component in the second of two bands", one_component_in_band_one, Part::kTonal,
     5 + 2 + 2 + 6 + 12 + 12 + 24},
    {"the whole frame with it", one_component_in_band_one, Part::kFrame,
     8 + 2 * 3 + (5 + 2 + 2 + 6 + 12 + 12 + 24) + 5 + 1 + 3},
    {"no table set bit outside mode 3", [](ChannelState* r) { group_without_components(r, 0); },
     Part::kTonal, 5 + 2 + 1 + 6},
    {"a table set bit per group in mode 3", [](ChannelState* r) { group_without_components(r, 3); },
     Part::kTonal, 5 + 2 + 1 + 6 + 1},
    // Eight lines from 1020, of which four exist.
    {"a component at the top counts only the lines that exist",
     [](ChannelState* r) {
       r->num_bands = 4;
       r->tonal_table_mode = 1;
       r->num_tonal_groups = 1;
       TonalGroup& g = r->tonal_groups[0];
       g.wl = 7;
       g.values_code = 7;
       g.table_set = 1;
       g.band_used[3] = 1;
       g.block_count[15] = 1;
       g.block_components[15][0] = 0;
       r->num_tonal_components = 1;
       r->tonal_components[0].position = 1020;
     },
     Part::kTonal, 5 + 2 + 4 + 6 + 12 + 12 + 4 * 6},
    // Subband count 5 and table set 1, then 3 per word length, 6 per scale factor.
    {"one subband of word length 0", [](ChannelState*) {}, Part::kSpectrum, 6 + 3},
    {"two subbands of word length 0", [](ChannelState* r) { r->num_subbands = 2; }, Part::kSpectrum,
     6 + 2 * 3},
    {"eight zero lines at word length 1: four 1-bit pairs",
     [](ChannelState* r) {
       r->num_subbands = 2;
       r->wl[1] = 1;
     },
     Part::kSpectrum, 6 + 2 * 3 + 6 + 4},
    {"the same in the fixed-length set: four 4-bit pairs",
     [](ChannelState* r) {
       r->num_subbands = 2;
       r->wl[1] = 1;
       r->spectral_table_set = 1;
     },
     Part::kSpectrum, 6 + 2 * 3 + 6 + 16},
};

class EncoderBitCount : public ::testing::Test {
 protected:
  test::CodingTables tables;
};

TEST_F(EncoderBitCount, EachPartCostsItsHandCountedBits) {
  for (const CountCase& c : COUNT_CASES) {
    SCOPED_TRACE(c.name);
    auto r = tables.record();
    build_minimal_frame(r.get());
    c.set_up(r.get());
    EXPECT_EQ(count_part(c.part, r.get()), c.bits);
    // The whole channel, written and parsed, is the count the counter gives.
    const int32_t bits = count_frame_bits(r.get());
    ASSERT_GT(bits, 0);
    std::vector<uint8_t> data(CHANNEL_READ_BYTES, 0);
    ASSERT_EQ(write_channel_data(r.get(), data.data(), bits), bits);
    auto back = tables.record();
    back->joint_second = r->joint_second;
    ASSERT_EQ(parse_channel(back.get(), data.data()), bits);
    test::expect_same_coded_fields(back.get(), r.get());
  }
}

TEST_F(EncoderBitCount, GroupsAndWordLengthsWithoutCodesFail) {
  auto r = tables.record();
  build_minimal_frame(r.get());
  group_without_components(r.get(), 3);
  r->tonal_groups[0].values_code = 8;
  EXPECT_EQ(count_tonal_bits(r.get()), RC_FAIL);
  r->tonal_groups[0].values_code = 0;
  r->tonal_groups[0].wl = 0;
  EXPECT_EQ(count_tonal_bits(r.get()), RC_FAIL);
  EXPECT_EQ(count_frame_bits(r.get()), RC_FAIL);
  auto s = tables.record();
  build_minimal_frame(s.get());
  s->num_subbands = 2;
  s->wl[1] = 8;
  EXPECT_EQ(count_spectrum_bits(s.get()), RC_FAIL);
}

}  // namespace
}  // namespace quartet
