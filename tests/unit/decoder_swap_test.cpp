// The decoder's record swap clears only what a record's last frame counted;
// the record it hands out must equal one cleared whole.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "channel_state.h"
#include "unit/decoder_frames.h"

namespace quartet::test {
namespace {

// Two tonal groups with components in several blocks and gain points in both bands.
ChannelContent tonal_channel() {
  ChannelContent c;
  c.num_bands = 2;
  c.gain[0] = {{5, 3}, {6, 20}};
  c.gain[1] = {{3, 31}};
  GroupContent first;
  first.values_code = 3;
  first.wl = 3;
  first.components = {{0, 5, 40, {1, -2, 3, 0}}, {2, 9, 33, {-1}}, {6, 60, 20, {2, 2}}};
  GroupContent second;
  second.values_code = 0;
  second.wl = 5;
  second.band_used[1] = 0;
  second.components = {{1, 1, 50, {7}}, {3, 63, 12, {-4}}};
  c.groups = {first, second};
  return c;
}

bool same_frame_data(const ChannelState& a, const ChannelState& b) {
  return std::memcmp(a.gain, b.gain, sizeof a.gain) == 0 &&
         a.num_tonal_groups == b.num_tonal_groups &&
         a.num_tonal_components == b.num_tonal_components &&
         std::memcmp(a.tonal_groups, b.tonal_groups, sizeof a.tonal_groups) == 0 &&
         std::memcmp(a.tonal_components, b.tonal_components, sizeof a.tonal_components) == 0;
}

// After a frame with tonal data, and after one that fails while reading it,
// the swap hands the record out as a full reset would.
TEST(DecoderRecordSwap, ClearsAsMuchAsAFullReset) {
  ChannelContent damaged = tonal_channel();
  damaged.groups[1].wl = 1;  // rejected after the first group and its components
  damaged.groups[1].components.clear();
  for (const ChannelContent& content : {tonal_channel(), damaged}) {
    Decoder d(384, MODE_SEPARATE);
    ASSERT_TRUE(d.built());
    std::vector<int16_t> pcm;
    d.decode(d.frame(content, ChannelContent{}), pcm);
    ChannelState* used = d.config().channel[0];
    ASSERT_GT(used->num_tonal_components, 0);
    std::vector<ChannelState> expected(1);
    std::memcpy(&expected[0], used, sizeof(ChannelState));
    reset_frame_record(&expected[0]);
    rotate_decoder_record(&d.config(), 0);
    ASSERT_EQ(rotate_decoder_record(&d.config(), 0), used);
    EXPECT_TRUE(same_frame_data(*used, expected[0]));
  }
}

}  // namespace
}  // namespace quartet::test
