/*
 * Checks that the frame writer's three steps agree: the bits counted for a channel record, the
 * bits written into a buffer of its own, and the bytes placed in the shared frame. The fixture
 * supplies tables and a frame buffer, and grows records to a wanted byte size by counting again
 * after each addition. Layout tests emit channel 0 before channel 1, because the configuration's
 * running offset decides where the next channel goes. A derived fixture draws random records,
 * writes them with exactly the counted bits as the limit and compares what the parser reads back.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
  // Must stay declared before config, which is initialised from it: members are built in
  // declaration order. A fresh fixture object is made for each test, so settings and frame bytes
  // never carry over from one test to another.
  test::CodingTables tables;
  CodecConfig* config = tables.config();
  std::vector<uint8_t> frame = std::vector<uint8_t>(2048, 0);

  void set_frame(int32_t mode, int32_t frame_bytes) {
    config->stereo_mode = mode;
    config->frame_bytes = frame_bytes;
    // Emitting a channel moves this offset on, so every new frame has to start it at 0 again.
    config->channel_offset = 0;
  }

  // Grows a record with fixed-length subbands, gain points and empty subbands
  // until its count lies within the last byte of `bytes`.
  void fill_to_bytes(ChannelState* r, int32_t bytes) {
    r->num_bands = 1;
    r->num_subbands = 1;
    r->spectral_table_set = 1;
    // The smallest and largest bit counts that still need exactly this many bytes: 40 bytes give
    // 313 to 320. The window holds eight values, so additions of at most 8 bits cannot step over
    // it.
    const int32_t lo = 8 * (bytes - 1) + 1;
    const int32_t hi = 8 * bytes;
    auto add_subband = [&](int32_t wl) {
      const int32_t j = r->num_subbands++;
      r->wl[j] = wl;
      r->sf_index[j] = (7 * j) % 64;
      for (int32_t i = config->subband_start[j]; i < config->subband_start[j + 1]; ++i) {
        // Since 13 * i mod 61 lies in 0 to 60, the values run from -30 to 30, with both signs and
        // without any randomness.
        r->qspectrum[i] = wl == 0 ? 0 : (i * 13) % 61 - 30;
      }
    };
    r->num_subbands = 0;
    add_subband(7);
    while (r->num_subbands < 20) {
      const int32_t j = r->num_subbands;
      // The 9 bits are the subband's word length and scale factor, and 6 bits go to each line.
      // Stopping 40 bits short of the top leaves room for gain points and empty subbands to close
      // the gap in finer steps.
      if (count_frame_bits(r) + 9 + 6 * config->subband_width[j] > hi - 40) break;
      add_subband(7);
    }
    // A gain point also costs 9 bits, 4 for its level and 5 for its location. Keeping 12 bits back
    // leaves the last step to the empty subbands.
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

struct LayoutCase {
  const char* name;
  int32_t mode, frame_bytes;
  int32_t channel_bytes[2];
  int32_t fill[2];                  // bytes of each channel's data; 0: a minimal frame
  std::vector<uint8_t> leading[2];  // the first bytes each channel writes, known by hand
};

const LayoutCase LAYOUT_CASES[] = {
    {"minimal separate channels",
     MODE_SEPARATE,
     96,
     {48, 48},
     {0, 0},
     {{0xA0, 0, 0, 0}, {0xA0, 0, 0, 0}}},
    {"minimal joint channels",
     MODE_JOINT,
     96,
     {91, 5},
     {0, 0},
     {{0xA0, 0, 0, 0}, {0xFF, 0xFC, 0, 0, 0}}},
    {"joint channels of 150 and 100 bytes", MODE_JOINT, 384, {212, 172}, {150, 100}, {{0xA0}, {}}},
    {"separate channels of 150 and 100 bytes",
     MODE_SEPARATE,
     384,
     {192, 192},
     {150, 100},
     {{0xA0}, {0xA0}}},
};

// Separate channels start at their fixed halves, zeros behind each; a joint
// second channel lies byte-reversed right behind the first, fill behind it
// to the end of the frame, and nothing is written beyond the frame.
TEST_F(EncoderFrameWriter, ChannelsTakeTheirPlacesInBothLayouts) {
  for (const LayoutCase& c : LAYOUT_CASES) {
    SCOPED_TRACE(c.name);
    set_frame(c.mode, c.frame_bytes);
    // The buffer is shared by all cases, and the final comparison covers every byte of it, also
    // those past the frame's end.
    std::fill(frame.begin(), frame.end(), 0);
    const bool joint = c.mode == MODE_JOINT;
    std::vector<uint8_t> data[2];
    int32_t used[2];
    for (int32_t ch = 0; ch < 2; ++ch) {
      auto r = tables.record();
      r->channel_bytes = c.channel_bytes[ch];
      // Set before the record is filled, because the bit count depends on which kind of channel
      // this is.
      r->joint_second = joint && ch == 1 ? 1 : 0;
      if (c.fill[ch] == 0) {
        build_minimal_frame(r.get());
      } else {
        if (r->joint_second == 1) {
          r->weight_index = 9;
          r->band_modes[0] = 1;
        }
        fill_to_bytes(r.get(), c.fill[ch]);
      }
      const int32_t bits = count_frame_bits(r.get());
      // Written once on its own in forward order, as the reference for the bytes that emitting
      // puts into the frame.
      data[ch].assign(CHANNEL_READ_BYTES, 0);
      ASSERT_EQ(write_channel_data(r.get(), data[ch].data(), bits), bits);
      const int32_t offset = config->channel_offset;
      ASSERT_EQ(emit_channel(r.get(), bits, frame.data()), bits);
      used[ch] = r->used_bytes;
      // For a minimal frame the hand-written list is complete, so its length, trailing zeros
      // included, is the expected size.
      EXPECT_EQ(used[ch], c.fill[ch] > 0 ? c.fill[ch] : static_cast<int32_t>(c.leading[ch].size()));
      // With 150 and 100 bytes used, the joint offset goes 0, 150, 250, while separate channels of
      // 192 bytes go 0, 192, 384 whatever they use.
      EXPECT_EQ(config->channel_offset, offset + (joint ? used[ch] : c.channel_bytes[ch]));
      for (std::size_t i = 0; i < c.leading[ch].size(); ++i) {
        EXPECT_EQ(data[ch][i], c.leading[ch][i]) << "channel " << ch << ", byte " << i;
      }
    }
    std::vector<uint8_t> expected(frame.size(), 0);
    std::copy_n(data[0].begin(), used[0], expected.begin());
    if (joint) {
      // With 150 and 100 bytes, the second channel's byte 0 lands at 249 and its byte 99 at 150;
      // fill then runs from 250 to 383.
      for (int32_t i = 0; i < used[1]; ++i) expected[used[0] + used[1] - 1 - i] = data[1][i];
      std::fill(expected.begin() + used[0] + used[1], expected.begin() + c.frame_bytes, FILL_BYTE);
      // Read from the end, the second channel starts at its first byte that is not fill.
      EXPECT_NE(frame[used[0] + used[1] - 1], FILL_BYTE);
    } else {
      std::copy_n(data[1].begin(), used[1], expected.begin() + c.channel_bytes[0]);
    }
    EXPECT_EQ(frame, expected);
  }
}

TEST_F(EncoderFrameWriter, ChannelBeyondItsLimitOrTheFrameFails) {
  set_frame(MODE_SEPARATE, 96);
  auto r = tables.record();
  r->channel_bytes = 48;
  fill_to_bytes(r.get(), 40);
  const int32_t bits = count_frame_bits(r.get());
  std::vector<uint8_t> out(64, 0x5A);
  EXPECT_EQ(write_channel_data(r.get(), out.data(), bits - 1), RC_FAIL);
  // The limit of bits - 1 rounded up to whole bytes. Bytes below it may be partly written when the
  // call fails; those from it on must keep their marker.
  for (int i = (bits - 1 + 7) / 8; i < 64; ++i) EXPECT_EQ(out[i], 0x5A) << i;

  config->channel_offset = 60;  // 40 bytes from here pass the end of the 96-byte frame
  EXPECT_EQ(emit_channel(r.get(), bits, frame.data()), RC_FAIL);
  EXPECT_EQ(config->channel_offset, 60);
  for (int i = 60; i < 100; ++i) EXPECT_EQ(frame[i], 0) << i;
}

// Random records of every syntax feature, written and read back by the parser.
class EncoderWriterRoundTrip : public EncoderFrameWriter {
 protected:
  // One generator with a fixed seed runs through all trials, so a given trial depends on the draws
  // of those before it.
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
        // Locations are drawn independently, so they may repeat or fall within a band, and must
        // still come back unchanged.
        r->gain[b].location[k] = pick(0, 31);
      }
    }
    // Needs the number of bands drawn above, and a zeroed record, since it counts components up
    // from the value it finds.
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
      // Mode 3 lets each group choose its own table set; modes 0 and 1 impose that set on every
      // group.
      group.table_set = r->tonal_table_mode == 3 ? pick(0, 1) : r->tonal_table_mode;
      for (int32_t b = 0; b < r->num_bands; ++b) group.band_used[b] = pick(0, 1);
      for (int32_t k = 0; k < 4 * r->num_bands; ++k) {
        if (group.band_used[k / 4] == 0) continue;
        // Caps the draw so that all groups together never exceed the component array: with 2
        // places left, a block gets 0 to 2 components.
        const int32_t room = MAX_TONAL_COMPONENTS - r->num_tonal_components;
        group.block_count[k] = pick(0, room < 3 ? room : 3);
        for (int32_t c = 0; c < group.block_count[k]; ++c) {
          const int32_t index = r->num_tonal_components++;
          TonalComponent& comp = r->tonal_components[index];
          // Each band has four blocks of 64 lines, so block 5 belongs to band 1 and covers
          // positions 320 to 383.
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
    // Handed over before parsing, as the caller has to tell the parser which kind of channel it
    // reads.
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
    // A failed ASSERT inside the helper leaves only the helper; this wrapper makes it end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(test::expect_same_coded_fields(back.get(), r.get()));
  }
}

}  // namespace
}  // namespace quartet
