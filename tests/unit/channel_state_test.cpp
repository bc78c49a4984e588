/*
 * Checks the per-channel records that the decoder and the encoder carry from frame to frame. The
 * record tests build a config, mark fields of the current record, rotate, and look at what the new
 * record took over from the old one and what it cleared. In the decoder two records take turns; in
 * the encoder three go round, and a choice kept outside the ring is copied into each new record.
 * The last test needs no config and checks how a frequency limit becomes a subband limit and a
 * band limit.
 */
#include <gtest/gtest.h>

#include "codec_config.h"
#include "decoder/decoder.h"
#include "encoder/encoder.h"
#include "encoder/encoder_channel.h"
#include "result.h"

namespace quartet {
namespace {

TEST(DecoderRecords, InitialValuesAndRotation) {
  CodecConfig config{};
  ASSERT_EQ(build_decoder(2, MODE_JOINT, 44100, 192, &config), 0);
  for (int ch = 0; ch < 2; ++ch) {
    ChannelState* first = config.channel[ch];
    ChannelState* second = first->prev;
    ASSERT_NE(first, second);
    EXPECT_EQ(first->spare, second);
    EXPECT_EQ(second->prev, second);  // the copy names itself
    EXPECT_EQ(second->spare, second);
    for (ChannelState* r : {first, second}) {
      EXPECT_EQ(r->channel_bytes, 192);
      EXPECT_EQ(r->weight_index, 15);
      EXPECT_EQ(r->prev_weight_index, 15);
      EXPECT_EQ(r->prev_num_bands, 4);
      EXPECT_EQ(r->band_modes[2], 3);
      EXPECT_EQ(r->prev_band_modes[3], 3);
      EXPECT_EQ(r->config, &config);
      EXPECT_EQ(r->num_bands, 0);
    }
    // All three values differ from the initial ones (0, 15 and 3), so the prev_ checks after the
    // rotation pass only if they were taken from the outgoing record.
    first->num_bands = 2;
    first->weight_index = 9;
    first->band_modes[1] = 0;
    ChannelState* next = rotate_decoder_record(&config, ch);
    EXPECT_EQ(next, second);
    EXPECT_EQ(config.channel[ch], second);
    // Before the first rotation the second record pointed at itself; the rotation must relink it,
    // or it would read its own fields as those of the last frame.
    EXPECT_EQ(next->prev, first);
    EXPECT_EQ(next->spare, first);
    EXPECT_EQ(next->prev_num_bands, 2);
    EXPECT_EQ(next->prev_weight_index, 9);
    EXPECT_EQ(next->prev_band_modes[1], 0);
    EXPECT_EQ(next->joint_second, ch == 1 ? 1 : 0);
    EXPECT_EQ(rotate_decoder_record(&config, ch), first);  // from now on they alternate
    EXPECT_EQ(first->prev, second);
  }
  EXPECT_EQ(destroy_decoder(&config), 0);
}

TEST(DecoderRecords, ResetClearsTonalDataOfEarlierFrames) {
  CodecConfig config{};
  ASSERT_EQ(build_decoder(2, MODE_SEPARATE, 44100, 192, &config), 0);
  ChannelState* r = config.channel[0];
  r->num_tonal_components = 40;
  r->num_tonal_groups = 3;
  r->gain[1].npoints = 2;
  r->num_subbands = 7;
  // With two records, the second rotation brings r back, so stale counts from its earlier use
  // would show here.
  rotate_decoder_record(&config, 0);
  ChannelState* again = rotate_decoder_record(&config, 0);
  ASSERT_EQ(again, r);
  EXPECT_EQ(r->num_tonal_components, 0);
  EXPECT_EQ(r->num_tonal_groups, 0);
  EXPECT_EQ(r->gain[1].npoints, 0);
  EXPECT_EQ(r->num_subbands, 7);  // header fields are overwritten by the parser
  EXPECT_EQ(config.channel[0]->joint_second, 0);
  destroy_decoder(&config);
}

TEST(EncoderRecords, RingOfThreeCarriesTheJointChoiceForward) {
  CodecConfig config{};
  const int32_t bytes[2] = {146, 46};
  const int32_t limits[2] = {12400, 3100};
  ASSERT_EQ(init_encoder_state(2, MODE_JOINT, 44100, 1, bytes, limits, &config), 0);
  ChannelState* a = config.channel[1];
  EncoderChannel* e = config.encoder_channels[1];
  EXPECT_EQ(e->next_joint.weight_index, 15);
  EXPECT_EQ(e->next_joint.band_modes[0], 3);
  EXPECT_EQ(e->budget_bytes, 46);
  EXPECT_EQ(e->max_subbands, 13);
  EXPECT_EQ(e->max_bands, 1);
  EXPECT_EQ(config.encoder_channels[0]->budget_bytes, 146);
  EXPECT_EQ(config.encoder_channels[0]->max_subbands, 27);
  EXPECT_EQ(config.encoder_channels[0]->max_bands, 3);
  e->next_joint.weight_index = 12;
  e->next_joint.band_modes[2] = 1;
  // A value other than zero, so that its move to prev_block_peak can be told from a cleared array.
  e->block_peak[3] = 7.0f;
  ChannelState* seen[3] = {a, nullptr, nullptr};
  ChannelState* b = rotate_encoder_record(&config, 1);
  EXPECT_EQ(b->weight_index, 12);
  EXPECT_EQ(b->band_modes[2], 1);
  EXPECT_EQ(b->prev, a);
  EXPECT_EQ(b->joint_second, 1);
  // This frame's peaks become the last frame's; the new frame starts from none.
  EXPECT_EQ(e->prev_block_peak[3], 7.0f);
  EXPECT_EQ(e->block_peak[3], 0.0f);
  seen[1] = b;
  seen[2] = rotate_encoder_record(&config, 1);
  EXPECT_EQ(seen[2]->weight_index, 12);  // the choice holds until the next one
  // The 7.0 lasts for one rotation only: the first moved it to prev_block_peak and left block_peak
  // at zero, and the second moves that zero along.
  EXPECT_EQ(e->prev_block_peak[3], 0.0f);
  EXPECT_NE(seen[2], a);
  EXPECT_NE(seen[2], b);
  EXPECT_EQ(rotate_encoder_record(&config, 1), a);  // every third frame
  EXPECT_EQ(free_encoder_state(&config), 0);
}

TEST(EncoderRecords, BandLimits) {
  struct Case {
    int32_t hz, subbands, bands;
  };
  // The band limit follows the subband limit: 18 subbands still fit one band, 20 need two, 27 need
  // three and 31 need four. A limit of 100 Hz still leaves one subband, while 0 Hz leaves none.
  const Case cases[] = {{100, 1, 1},    {3100, 13, 1},  {5500, 18, 1},  {6800, 20, 2},
                        {8200, 22, 2},  {11000, 26, 2}, {12400, 27, 3}, {13700, 28, 3},
                        {15100, 29, 3}, {16500, 30, 3}, {19200, 31, 4}, {22000, 32, 4},
                        {0, 0, 0}};
  for (const Case& c : cases) {
    EncoderChannel e{};
    set_band_limit(44100, c.hz, &e);
    EXPECT_EQ(e.max_subbands, c.subbands) << c.hz;
    EXPECT_EQ(e.max_bands, c.bands) << c.hz;
  }
}

}  // namespace
}  // namespace quartet
