/*
 * Drives encode_frame over sequences of frames and checks its return codes, the byte layout it
 * produces and the records it leaves in the configuration. The input is either a constant frame,
 * where only the sample counts matter, or a generated signal that changes every frame. The
 * read-back fixture parses each coded frame with a second configuration and compares the result
 * with the encoder's own records, which hold the latest frame and so must be checked before the
 * next call. Frames have to be encoded in order, because the result of a call depends on earlier
 * ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "decoder/read_channel.h"
#include "encoder/bit_count.h"
#include "encoder/encoder.h"
#include "encoder_fixture.h"
#include "memory.h"
#include "result.h"
#include "unit/codec_rates.h"

namespace quartet {
namespace {

std::vector<int16_t> full_frame(int32_t value) {
  return std::vector<int16_t>(2048, static_cast<int16_t>(value));
}

// Frame f of a signal that changes character every frame: tones, full-scale
// squares, noise at several levels, clicks, silence and unequal channels.
std::vector<int16_t> varied_frame(int32_t f, std::mt19937& rng) {
  std::vector<int16_t> pcm(2048, 0);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int32_t i = 0; i < 1024; ++i) {
    // Time runs on across frames, so a sine has the phase it would have in one long signal. The
    // random cases draw from the caller's generator, so the same seed and frame order are needed
    // to repeat a signal.
    const double t = (f * 1024 + i) / 44100.0;
    double l = 0;
    double r = 0;
    switch (f % 7) {
      case 0:
        // The pitch rises with each pass through the seven cases: 300 Hz at frame 0, 5200 Hz at
        // frame 7, 15000 Hz at frame 21.
        l = r = 12000 * std::sin(2 * std::numbers::pi * (300 + 700 * f) * t);
        break;
      case 1:
        l = r = std::sin(2 * std::numbers::pi * 441 * t) >= 0 ? 32767 : -32767;
        break;
      case 2:
        l = 4000 * noise(rng);
        r = 200 * noise(rng);
        break;
      case 3:
        // Four clicks per frame, at i = 17, 273, 529 and 785, over faint noise.
        l = r = (i % 256 == 17) ? 30000 : 30 * noise(rng);
        break;
      case 4:
        break;
      case 5:
        l = 9000 * std::sin(2 * std::numbers::pi * 5000 * t);
        r = 9000 * std::sin(2 * std::numbers::pi * 70 * t);
        break;
      default:
        l = r = noise(rng) >= 0 ? 32767 : -32768;
        break;
    }
    // The noise has no upper bound, so the value is clamped before it is narrowed to 16 bits.
    pcm[2 * i] = static_cast<int16_t>(std::lround(std::fmax(-32768, std::fmin(32767, l))));
    pcm[2 * i + 1] = static_cast<int16_t>(std::lround(std::fmax(-32768, std::fmin(32767, r))));
  }
  return pcm;
}

TEST(EncoderFrameDriver, DrainingAfterFullFramesGivesZeroZeroOne) {
  test::EncoderConfig enc(132, MODE_SEPARATE);
  ASSERT_EQ(enc.built(), 0);
  std::vector<uint8_t> frame(2048);
  const auto pcm = full_frame(1000);
  for (int f = 0; f < 4; ++f)
    ASSERT_EQ(encode_frame(pcm.data(), frame.data(), enc.config(), 2048, f), 0);
  // The result turns to 1 when the call two back brought too few samples. Calls 4 and 5 look back
  // at full frames 2 and 3; call 6 looks back at the empty call 4.
  EXPECT_EQ(encode_frame(nullptr, frame.data(), enc.config(), 0, 4), 0);
  EXPECT_EQ(encode_frame(nullptr, frame.data(), enc.config(), 0, 5), 0);
  EXPECT_EQ(encode_frame(nullptr, frame.data(), enc.config(), 0, 6), 1);
}

TEST(EncoderFrameDriver, ShortLastFrameDrainsOneCallEarlier) {
  struct Case {
    int32_t per_channel;
    int32_t drain_calls;
  };
  // The switch lies between 882 and 883 samples per channel. With 882, the second drain call looks
  // back at the short frame and reports 1; with 883 that frame still counts as full and a third
  // call is needed.
  for (const Case c : {Case{700, 2}, Case{882, 2}, Case{883, 3}, Case{1024, 3}}) {
    test::EncoderConfig enc(66, MODE_JOINT);
    std::vector<uint8_t> frame(2048);
    const auto pcm = full_frame(-500);
    ASSERT_EQ(encode_frame(pcm.data(), frame.data(), enc.config(), 2048, 0), 0);
    ASSERT_EQ(encode_frame(pcm.data(), frame.data(), enc.config(), 2 * c.per_channel, 1), 0);
    int32_t calls = 0;
    int32_t result = 0;
    // The limit of five calls ends the loop if the encoder never reports 1. Frame numbers go on
    // from 2.
    while (result == 0 && calls < 5)
      result = encode_frame(nullptr, frame.data(), enc.config(), 0, 2 + calls++);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(calls, c.drain_calls) << c.per_channel;
  }
}

TEST(EncoderFrameDriver, DrainIndicationIgnoresTheCurrentCount) {
  test::EncoderConfig enc(352, MODE_SEPARATE);
  std::vector<uint8_t> frame(2048);
  const auto pcm = full_frame(7);
  EXPECT_EQ(encode_frame(pcm.data(), frame.data(), enc.config(), 2048, 0), 0);
  EXPECT_EQ(encode_frame(nullptr, frame.data(), enc.config(), 0, 1), 0);
  EXPECT_EQ(encode_frame(pcm.data(), frame.data(), enc.config(), 2048, 2), 0);
  EXPECT_EQ(encode_frame(pcm.data(), frame.data(), enc.config(), 2048, 3), 1);  // two calls back: 0
  EXPECT_EQ(encode_frame(pcm.data(), frame.data(), enc.config(), 4096, 4), -1);  // over a frame
}

TEST(EncoderFrameDriver, LowestJointRatesSendAMinimalSecondChannel) {
  for (int32_t key : {33, 47}) {
    test::EncoderConfig enc(key, MODE_JOINT);
    ASSERT_EQ(enc.built(), 0);
    std::mt19937 rng(3);
    std::vector<uint8_t> frame(2048);
    // Fourteen frames take the encoder twice through the seven signal kinds.
    for (int32_t f = 0; f < 14; ++f) {
      const auto pcm = varied_frame(f, rng);
      ASSERT_EQ(encode_frame(pcm.data(), frame.data(), enc.config(), 2048, f), 0)
          << key << " " << f;
      const ChannelState* ch0 = enc.config()->channel[0];
      const ChannelState* ch1 = enc.config()->channel[1];
      EXPECT_EQ(ch0->num_subbands, enc.config()->encoder_channels[0]->max_subbands);
      EXPECT_EQ(ch1->used_bytes, 5);
      EXPECT_EQ(ch1->weight_index, 15);
      for (int b = 0; b < 4; ++b) EXPECT_EQ(ch1->band_modes[b], 3);
      // The second channel of a joint frame is stored backwards, so its first byte, 0xFF, comes
      // last. These five bytes sit directly behind the first channel, and fill bytes take the
      // rest.
      const uint8_t tail[5] = {0x00, 0x00, 0x00, 0xFC, 0xFF};
      for (int i = 0; i < 5; ++i) EXPECT_EQ(frame[ch0->used_bytes + i], tail[i]);
      for (int i = ch0->used_bytes + 5; i < enc.config()->frame_bytes; ++i)
        ASSERT_EQ(frame[i], FILL_BYTE);
    }
  }
}

// Reads both channels of each frame back with the decoder's parser and holds
// them against the encoder's records.
class EncoderFrameReadBack : public ::testing::Test {
 protected:
  // Kept apart from the encoder's configuration, so that the parser works from its own tables and
  // offset.
  test::CodingTables reader_tables;

  void check_channel(const ChannelState* enc, const EncoderChannel* budget,
                     const ChannelState* back, int32_t bits) {
    // Ties three numbers together: the bits the parser consumed, the count computed from the
    // record, and through used_bytes the space the channel took.
    ASSERT_EQ(bits, count_frame_bits(enc));
    EXPECT_EQ(back->used_bytes, enc->used_bytes);
    EXPECT_LE(enc->used_bytes, budget->budget_bytes);
    EXPECT_EQ(back->num_tonal_components, enc->num_tonal_components);
    ASSERT_NO_FATAL_FAILURE(test::expect_same_coded_fields(back, enc));
    // Every coded value lies in the range its field can carry.
    const CodecConfig* c = enc->config;
    for (int j = 0; j < enc->num_subbands; ++j) {
      // An empty subband has no scale factor or lines to check.
      if (enc->wl[j] == 0) continue;
      EXPECT_LE(enc->sf_index[j], 63);
      for (int i = c->subband_start[j]; i < c->subband_start[j + 1]; ++i) {
        ASSERT_LE(std::abs(enc->qspectrum[i]), c->wl_max[enc->wl[j]]);
      }
    }
  }

  void check_layout(const CodecConfig* enc, const std::vector<uint8_t>& frame) {
    const ChannelState* ch0 = enc->channel[0];
    const ChannelState* ch1 = enc->channel[1];
    if (enc->stereo_mode == MODE_JOINT) {
      for (int i = ch0->used_bytes + ch1->used_bytes; i < enc->frame_bytes; ++i)
        ASSERT_EQ(frame[i], FILL_BYTE);
      // The last coded byte must differ from the fill, or the end of the data could not be told
      // from the padding.
      EXPECT_NE(frame[ch0->used_bytes + ch1->used_bytes - 1], FILL_BYTE);
    } else {
      // In separate mode each channel owns a fixed part of the frame, and its unused end is zero,
      // not FILL_BYTE.
      for (int i = ch0->used_bytes; i < ch0->channel_bytes; ++i) ASSERT_EQ(frame[i], 0);
      for (int i = ch0->channel_bytes + ch1->used_bytes; i < enc->frame_bytes; ++i)
        ASSERT_EQ(frame[i], 0);
    }
  }

  // Returns the frames that carried tonal components and gain points.
  void run(int32_t key, int32_t mode, int32_t* tonal_frames, int32_t* gain_frames) {
    test::EncoderConfig enc(key, mode);
    ASSERT_EQ(enc.built(), 0);
    CodecConfig* reader = reader_tables.config();
    reader->stereo_mode = enc.config()->stereo_mode;
    reader->frame_bytes = enc.config()->frame_bytes;
    // Seeding with the rate key gives both stereo modes of one rate the same input.
    std::mt19937 rng(static_cast<uint32_t>(key));
    std::vector<uint8_t> frame(2048);
    for (int32_t f = 0; f < 28; ++f) {
      const auto pcm = varied_frame(f, rng);
      ASSERT_EQ(encode_frame(pcm.data(), frame.data(), enc.config(), 2048, f), 0)
          << key << " " << mode << " " << f;
      check_layout(enc.config(), frame);
      // Reset once per frame and not per channel: the second read starts from the offset as it
      // stands after the first.
      reader->channel_offset = 0;
      for (int32_t ch = 0; ch < 2; ++ch) {
        const ChannelState* e = enc.config()->channel[ch];
        auto back = reader_tables.record();
        // The new record is zeroed, so the channel's role and size must be set before parsing.
        back->joint_second = e->joint_second;
        back->channel_bytes = e->channel_bytes;
        const int32_t bits = read_channel(frame.data(), back.get());
        ASSERT_NE(bits, RC_FAIL) << key << " " << mode << " " << f << " ch " << ch;
        check_channel(e, enc.config()->encoder_channels[ch], back.get(), bits);
        // Counted per channel: a frame with tonal components in both channels adds two. The gain
        // loop likewise adds one per channel, however many bands have points.
        if (e->num_tonal_components > 0) ++*tonal_frames;
        for (int b = 0; b < e->num_bands; ++b) {
          if (e->gain[b].npoints > 0) {
            ++*gain_frames;
            break;
          }
        }
      }
    }
  }
};

TEST_F(EncoderFrameReadBack, EveryRateAndModeCountsWhatItWritesAndFitsItsBudget) {
  int32_t tonal = 0;
  int32_t gain = 0;
  for (int32_t key : test::RATE_KEYS) {
    for (int32_t mode : {MODE_SEPARATE, MODE_JOINT}) {
      run(key, mode, &tonal, &gain);
      // A failed ASSERT in run() only returns from run(), so the loop has to be stopped here.
      if (HasFatalFailure()) return;
    }
  }
  // The signals reach the tonal and gain-control parts of the syntax.
  EXPECT_GT(tonal, 50);
  EXPECT_GT(gain, 50);
}

TEST(EncoderFrameDriver, NothingIsAllocatedPerFrame) {
  for (int32_t key : {33, 132, 352}) {
    for (int32_t mode : {MODE_SEPARATE, MODE_JOINT}) {
      test::EncoderConfig enc(key, mode);
      std::mt19937 rng(5);
      std::vector<uint8_t> frame(2048);
      std::vector<std::vector<int16_t>> input;
      // All input is built before the first reading of the counter, so that only encoder calls lie
      // between the two readings. The drain call is included.
      for (int f = 0; f < 8; ++f) input.push_back(varied_frame(f, rng));
      const uint64_t before = mem_allocation_count();
      for (int f = 0; f < 8; ++f)
        ASSERT_EQ(encode_frame(input[f].data(), frame.data(), enc.config(), 2048, f), 0);
      encode_frame(nullptr, frame.data(), enc.config(), 0, 8);
      EXPECT_EQ(mem_allocation_count(), before) << key << " " << mode;
    }
  }
}

}  // namespace
}  // namespace quartet
