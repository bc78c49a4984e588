#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decoder/channel_limits.h"
#include "decoder/parse_channel.h"
#include "encoder/bit_count.h"
#include "encoder/frame_writer.h"
#include "encoder_fixture.h"
#include "result.h"

namespace quartet {
namespace {

class EncoderFrameWriter : public ::testing::Test {
 protected:
  test::CodingTables tables;
  CodecConfig* config = tables.config();
  std::vector<uint8_t> frame = std::vector<uint8_t>(2048, 0);

  void set_frame(int32_t mode, int32_t frame_bytes) {
    config->stereo_mode = mode;
    config->frame_bytes = frame_bytes;
    config->channel_offset = 0;
  }

  // Grows a record with fixed-length subbands, gain points and empty subbands
  // until its count lies within the last byte of `bytes`.
  void fill_to_bytes(ChannelState* r, int32_t bytes) {
    r->num_bands = 1;
    r->num_subbands = 1;
    r->spectral_table_set = 1;
    const int32_t lo = 8 * (bytes - 1) + 1;
    const int32_t hi = 8 * bytes;
    auto add_subband = [&](int32_t wl) {
      const int32_t j = r->num_subbands++;
      r->wl[j] = wl;
      r->sf_index[j] = (7 * j) % 64;
      for (int32_t i = config->subband_start[j]; i < config->subband_start[j + 1]; ++i) {
        r->qspectrum[i] = wl == 0 ? 0 : (i * 13) % 61 - 30;
      }
    };
    r->num_subbands = 0;
    add_subband(7);
    while (r->num_subbands < 20) {
      const int32_t j = r->num_subbands;
      if (count_frame_bits(r) + 9 + 6 * config->subband_width[j] > hi - 40) break;
      add_subband(7);
    }
    while (r->gain[0].npoints < 7 && count_frame_bits(r) + 9 <= hi - 12) {
      const int32_t k = r->gain[0].npoints++;
      r->gain[0].level_code[k] = 3 + k;
      r->gain[0].location[k] = 4 * k;
    }
    while (count_frame_bits(r) < lo) add_subband(0);
    ASSERT_LE(count_frame_bits(r), hi);
    ASSERT_LE(r->num_subbands, 32);
  }
};

TEST_F(EncoderFrameWriter, MinimalSeparateChannelIsA0000000) {
  set_frame(MODE_SEPARATE, 96);
  auto r = tables.record();
  r->channel_bytes = 48;
  build_minimal_frame(r.get());
  const int32_t bits = count_frame_bits(r.get());
  ASSERT_EQ(bits, 25);
  ASSERT_EQ(emit_channel(r.get(), bits, frame.data()), 25);
  EXPECT_EQ(r->used_bytes, 4);
  EXPECT_EQ(config->channel_offset, 48);
  const uint8_t expected[4] = {0xA0, 0x00, 0x00, 0x00};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(frame[i], expected[i]) << i;
}

TEST_F(EncoderFrameWriter, MinimalJointSecondChannelIsReversedBehindTheFirst) {
  set_frame(MODE_JOINT, 96);
  auto first = tables.record();
  first->channel_bytes = 91;
  build_minimal_frame(first.get());
  ASSERT_EQ(emit_channel(first.get(), count_frame_bits(first.get()), frame.data()), 25);
  EXPECT_EQ(config->channel_offset, 4);

  auto second = tables.record();
  second->channel_bytes = 5;
  second->joint_second = 1;
  build_minimal_frame(second.get());
  std::vector<uint8_t> scratch(16, 0);
  ASSERT_EQ(write_channel_data(second.get(), scratch.data(), 33), 33);
  const uint8_t unreversed[5] = {0xFF, 0xFC, 0x00, 0x00, 0x00};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(scratch[i], unreversed[i]) << i;

  ASSERT_EQ(emit_channel(second.get(), 33, frame.data()), 33);
  const uint8_t placed[5] = {0x00, 0x00, 0x00, 0xFC, 0xFF};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(frame[4 + i], placed[i]) << i;
  for (int i = 9; i < 96; ++i) EXPECT_EQ(frame[i], FILL_BYTE) << i;
  EXPECT_EQ(frame[96], 0x00);
}

TEST_F(EncoderFrameWriter, JointLayoutOfOneHundredFiftyAndOneHundredBytes) {
  set_frame(MODE_JOINT, 384);
  auto first = tables.record();
  first->channel_bytes = 212;
  fill_to_bytes(first.get(), 150);
  auto second = tables.record();
  second->channel_bytes = 172;
  second->joint_second = 1;
  second->weight_index = 9;
  second->band_modes[0] = 1;
  fill_to_bytes(second.get(), 100);

  const int32_t bits0 = count_frame_bits(first.get());
  ASSERT_EQ(emit_channel(first.get(), bits0, frame.data()), bits0);
  std::vector<uint8_t> forward(frame.begin(), frame.begin() + 150);
  const int32_t bits1 = count_frame_bits(second.get());
  ASSERT_EQ(emit_channel(second.get(), bits1, frame.data()), bits1);
  EXPECT_EQ(first->used_bytes, 150);
  EXPECT_EQ(second->used_bytes, 100);

  std::vector<uint8_t> data(CHANNEL_READ_BYTES, 0);
  ASSERT_EQ(write_channel_data(second.get(), data.data(), bits1), bits1);
  for (int i = 0; i < 150; ++i) EXPECT_EQ(frame[i], forward[i]) << i;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(frame[249 - i], data[i]) << i;
  for (int i = 250; i < 384; ++i) EXPECT_EQ(frame[i], FILL_BYTE) << i;
  EXPECT_NE(frame[249], FILL_BYTE);
}

TEST_F(EncoderFrameWriter, SeparateLayoutGivesEachChannelItsFixedHalf) {
  set_frame(MODE_SEPARATE, 384);
  auto first = tables.record();
  first->channel_bytes = 192;
  fill_to_bytes(first.get(), 150);
  auto second = tables.record();
  second->channel_bytes = 192;
  fill_to_bytes(second.get(), 100);
  ASSERT_NE(emit_channel(first.get(), count_frame_bits(first.get()), frame.data()), RC_FAIL);
  EXPECT_EQ(config->channel_offset, 192);
  ASSERT_NE(emit_channel(second.get(), count_frame_bits(second.get()), frame.data()), RC_FAIL);
  EXPECT_EQ(config->channel_offset, 384);
  EXPECT_EQ(frame[0], 0xA0);
  for (int i = 150; i < 192; ++i) EXPECT_EQ(frame[i], 0) << i;
  EXPECT_EQ(frame[192], 0xA0);
  for (int i = 292; i < 384; ++i) EXPECT_EQ(frame[i], 0) << i;
}

TEST_F(EncoderFrameWriter, ChannelBeyondItsLimitOrTheFrameFails) {
  set_frame(MODE_SEPARATE, 96);
  auto r = tables.record();
  r->channel_bytes = 48;
  fill_to_bytes(r.get(), 40);
  const int32_t bits = count_frame_bits(r.get());
  std::vector<uint8_t> out(64, 0x5A);
  EXPECT_EQ(write_channel_data(r.get(), out.data(), bits - 1), RC_FAIL);
  for (int i = (bits - 1 + 7) / 8; i < 64; ++i) EXPECT_EQ(out[i], 0x5A) << i;

  config->channel_offset = 60;  // 40 bytes from here pass the end of the 96-byte frame
  EXPECT_EQ(emit_channel(r.get(), bits, frame.data()), RC_FAIL);
  EXPECT_EQ(config->channel_offset, 60);
  for (int i = 60; i < 100; ++i) EXPECT_EQ(frame[i], 0) << i;
}

// Random records of every syntax feature, written and read back by the parser.
class EncoderWriterRoundTrip : public EncoderFrameWriter {
 protected:
  std::mt19937 rng{1234};
  int32_t pick(int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  }

  void random_record(ChannelState* r) {
    r->joint_second = pick(0, 1);
    r->weight_index = pick(0, 15);
    const int32_t modes[3] = {0, 1, 3};
    for (int32_t& m : r->band_modes) m = modes[pick(0, 2)];
    r->num_bands = pick(1, 4);
    for (int32_t b = 0; b < r->num_bands; ++b) {
      r->gain[b].npoints = pick(0, 7);
      for (int32_t k = 0; k < r->gain[b].npoints; ++k) {
        r->gain[b].level_code[k] = pick(0, 15);
        r->gain[b].location[k] = pick(0, 31);
      }
    }
    random_tonal(r);
    r->num_subbands = pick(1, 32);
    r->spectral_table_set = pick(0, 1);
    for (int32_t j = 0; j < r->num_subbands; ++j) {
      r->wl[j] = pick(0, 7);
      r->sf_index[j] = r->wl[j] == 0 ? 0 : pick(0, 63);
      const int32_t max = config->wl_max[r->wl[j]];
      for (int32_t i = config->subband_start[j]; i < config->subband_start[j + 1]; ++i) {
        r->qspectrum[i] = pick(-max, max);
      }
    }
  }

  void random_tonal(ChannelState* r) {
    const int32_t table_modes[3] = {0, 1, 3};
    r->tonal_table_mode = table_modes[pick(0, 2)];
    r->num_tonal_groups = pick(0, 3);
    for (int32_t g = 0; g < r->num_tonal_groups; ++g) {
      TonalGroup& group = r->tonal_groups[g];
      group.wl = pick(2, 7);
      group.values_code = pick(0, 7);
      group.table_set = r->tonal_table_mode == 3 ? pick(0, 1) : r->tonal_table_mode;
      for (int32_t b = 0; b < r->num_bands; ++b) group.band_used[b] = pick(0, 1);
      for (int32_t k = 0; k < 4 * r->num_bands; ++k) {
        if (group.band_used[k / 4] == 0) continue;
        const int32_t room = MAX_TONAL_COMPONENTS - r->num_tonal_components;
        group.block_count[k] = pick(0, room < 3 ? room : 3);
        for (int32_t c = 0; c < group.block_count[k]; ++c) {
          const int32_t index = r->num_tonal_components++;
          TonalComponent& comp = r->tonal_components[index];
          comp.position = 64 * k + pick(0, 63);
          comp.sf_index = pick(0, 63);
          const int32_t max = config->wl_max[group.wl];
          for (int32_t i = 0; i < group.values_code + 1; ++i) comp.values[i] = pick(-max, max);
          group.block_components[k][c] = index;
        }
      }
    }
  }
};

TEST_F(EncoderWriterRoundTrip, ParserReadsBackExactlyWhatWasCountedAndWritten) {
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    auto r = tables.record();
    random_record(r.get());
    const int32_t bits = count_frame_bits(r.get());
    ASSERT_GT(bits, 0);
    std::vector<uint8_t> data(CHANNEL_READ_BYTES, 0);
    ASSERT_EQ(write_channel_data(r.get(), data.data(), bits), bits);

    auto back = tables.record();
    back->joint_second = r->joint_second;
    ASSERT_EQ(parse_channel(back.get(), data.data()), bits);
    if (r->joint_second == 1) {
      EXPECT_EQ(back->weight_index, r->weight_index);
      for (int b = 0; b < 4; ++b) EXPECT_EQ(back->band_modes[b], r->band_modes[b]);
    }
    ASSERT_EQ(back->num_tonal_components, r->num_tonal_components);
    for (int c = 0; c < r->num_tonal_components; ++c) {
      EXPECT_EQ(back->tonal_components[c].position, r->tonal_components[c].position);
      EXPECT_EQ(back->tonal_components[c].sf_index, r->tonal_components[c].sf_index);
    }
    ASSERT_NO_FATAL_FAILURE(test::expect_same_coded_fields(back.get(), r.get()));
  }
}

}  // namespace
}  // namespace quartet
