// The synthesis path: which bands run, overlap-add with and without gain
// curves, bands that drain, and where joint-stereo weighting applies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "decoder/synthesise.h"
#include "dsp/gain_control.h"
#include "dsp/transform.h"
#include "unit/decoder_frames.h"

namespace quartet::test {
namespace {

TEST(BandsToRun, CodedBandsSubbandsAndTonalReach) {
  Decoder d(384, MODE_SEPARATE);
  ASSERT_TRUE(d.built());
  ChannelState* r = d.config().channel[0];
  const struct {
    int32_t num_bands;
    int32_t num_subbands;
    int32_t nonzero_line;  // -1: none
    int32_t expected;
  } cases[] = {
      {1, 18, -1, 1}, {1, 18, 256, 2}, {1, 18, 262, 2}, {1, 18, 263, 1},
      {1, 19, -1, 2}, {2, 30, -1, 3},  {2, 30, 770, 4}, {3, 1, 768, 4},
      {4, 1, -1, 4},  {1, 32, -1, 4},  {1, 1, 255, 1},  {1, 1, 300, 1},
  };
  for (const auto& c : cases) {
    r->num_bands = c.num_bands;
    r->num_subbands = c.num_subbands;
    std::vector<float> spectrum(1024, 0.0f);
    // The value is negative so that a check for lines greater than zero would miss it.
    if (c.nonzero_line >= 0) spectrum[c.nonzero_line] = -0.5f;
    EXPECT_EQ(bands_to_run(r, spectrum.data()), c.expected)
        << c.num_bands << " bands, " << c.num_subbands << " subbands, line " << c.nonzero_line;
  }
}

// Drives the decoder and keeps what the checks need of each frame.
class SynthesisPath : public ::testing::Test {
 protected:
  FilterBankState& state(int32_t ch) { return *d.config().synthesis_states[ch]; }
  std::vector<float> band(int32_t ch, int32_t k) {
    // The helpers return copies, because the next decode overwrites the buffers they read.
    const float* b = state(ch).band_buffer + 256 * k;
    return {b, b + 256};
  }
  std::vector<float> overlap(int32_t ch, int32_t k) {
    const float* h = state(ch).transform->history + 256 * k;
    return {h, h + 256};
  }
  // The inverse transform of band k of the last frame's spectrum of a channel.
  std::vector<float> inverse(int32_t ch, int32_t k) {
    std::vector<float> x(512);
    // This repeats the transform from the spectrum still held in the buffer, so it must run before
    // the next frame is decoded. The first 256 samples belong to the current block and the last
    // 256 to the overlap.
    imdct_band(d.config().spectrum_buffer + 1024 * ch + 256 * k, x.data(),
               state(ch).transform->window, band_reversed[k]);
    return x;
  }
  int32_t decode(const ChannelContent& c0, const ChannelContent& c1 = ChannelContent{}) {
    return d.decode(d.frame(c0, c1), pcm);
  }

  static ChannelContent coded(int32_t num_subbands, int32_t seed) {
    std::vector<int32_t> lines(1024);
    // The sum reduces to (i + seed) % 3 - 1, giving -1, 0 or 1, which word length 1 can hold.
    // Seeds 1, 2 and 3 shift the pattern, so successive frames differ and a stale block would be
    // noticed.
    for (int32_t i = 0; i < 1024; ++i) lines[i] = ((i * 7 + seed * 13) % 3) - 1;
    ChannelContent c = loud_channel(num_subbands, 1, 40, lines);  // fits 384 bytes
    c.num_bands = 1;
    return c;
  }

  Decoder d{768, MODE_SEPARATE};
  std::vector<int16_t> pcm;
};

TEST_F(SynthesisPath, WithoutGainPointsBandsArePlainOverlapAdd) {
  ASSERT_EQ(decode(coded(18, 1)), 0);
  const std::vector<float> first = inverse(0, 0);
  ASSERT_EQ(decode(coded(18, 2)), 0);
  const std::vector<float> second = inverse(0, 0);
  const std::vector<float> signal = band(0, 0);
  const std::vector<float> kept = overlap(0, 0);
  for (int32_t i = 0; i < 256; ++i) {
    // Exact equality is intended: the expected value comes from the same transform and a single
    // addition.
    ASSERT_EQ(signal[i], second[i] + first[256 + i]) << i;
    ASSERT_EQ(kept[i], second[256 + i]) << i;
  }
}

TEST_F(SynthesisPath, GainCurveShapesTheBlockAndItsOverlap) {
  ChannelContent shaped = coded(18, 2);
  shaped.gain[0] = {{5, 31}, {2, 31}};  // the second point lies before the first's end
  ASSERT_EQ(decode(coded(18, 1)), 0);
  const std::vector<float> first = inverse(0, 0);
  ASSERT_EQ(decode(shaped), 0);
  const std::vector<float> second = inverse(0, 0);
  ChannelState* r = d.config().channel[0];
  std::vector<float> curve(512);
  ASSERT_EQ(build_gain_curve(512, &r->prev->gain[0], &r->gain[0], curve.data()), 0);
  EXPECT_EQ(curve[0], 0.5f);
  // The last sample is seven steps of 2^(1/8) above 0.5, about 0.917.
  EXPECT_EQ(curve[511], 0.5f * static_cast<float>(std::exp2(7.0 / 8.0)));
  std::vector<float> signal = band(0, 0);
  std::vector<float> kept = overlap(0, 0);
  for (int32_t i = 0; i < 256; ++i) {
    ASSERT_EQ(signal[i], curve[i] * second[i] + first[256 + i]) << i;
    // The overlap is stored with the curve already applied, so the next frame adds it without
    // scaling it again.
    ASSERT_EQ(kept[i], second[256 + i] * curve[256 + i]) << i;
  }
  // The next frame's older block is described by the points just decoded.
  const std::vector<float> before = overlap(0, 0);
  // r keeps pointing at the shaped frame's record while this decode puts the channel's other
  // record in channel[0]. That makes r the older side of the curve built below.
  ASSERT_EQ(decode(coded(18, 3)), 0);
  const std::vector<float> third = inverse(0, 0);
  ASSERT_EQ(build_gain_curve(512, &r->gain[0], &d.config().channel[0]->gain[0], curve.data()), 0);
  EXPECT_EQ(curve[0], 0.5f);
  // The third frame has no points of its own. Its curve starts at 0.5 because of the older
  // record's points and is back at 1 in the second half.
  EXPECT_EQ(curve[300], 1.0f);
  signal = band(0, 0);
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(signal[i], curve[i] * third[i] + before[i]) << i;
}

TEST_F(SynthesisPath, BandsNotRunHandOutTheirOverlapOnceThenSilence) {
  ChannelContent wide = coded(32, 1);
  wide.num_bands = 4;
  ASSERT_EQ(decode(wide), 0);
  const std::vector<float> kept = overlap(0, 3);
  // A silent overlap would let the comparisons below pass without proving anything.
  ASSERT_NE(kept, std::vector<float>(256, 0.0f));
  ASSERT_EQ(decode(coded(18, 2)), 0);  // runs band 0 only
  EXPECT_EQ(band(0, 3), kept);
  EXPECT_EQ(overlap(0, 3), std::vector<float>(256, 0.0f));
  ASSERT_EQ(decode(coded(18, 3)), 0);
  EXPECT_EQ(band(0, 3), std::vector<float>(256, 0.0f));
}

// Channel 1 silent, channel 0 loud: separate channels stay apart, a joint
// pair with neutral parameters gives M + S and M - S, equal here.
TEST(JointWeighting, AppliesOnlyToJointPairs) {
  for (int32_t mode : {MODE_SEPARATE, MODE_JOINT}) {
    Decoder d(384, mode);
    ChannelContent loud = loud_channel(12, 6, 45, std::vector<int32_t>(1024, 9));
    std::vector<int16_t> pcm;
    ASSERT_EQ(d.decode(d.frame(loud, ChannelContent{}), pcm), 0);
    // The second frame is the one measured, as the first still overlaps with the silence before
    // it.
    ASSERT_EQ(d.decode(d.frame(loud, ChannelContent{}), pcm), 0);
    int32_t left_energy = 0;
    int32_t right_energy = 0;
    int32_t differences = 0;
    for (int32_t i = 0; i < 1024; ++i) {
      // This counts nonzero samples rather than summing energy. Samples are interleaved, left at 2
      // * i and right at 2 * i + 1.
      left_energy += pcm[2 * i] != 0;
      right_energy += pcm[2 * i + 1] != 0;
      differences += pcm[2 * i] != pcm[2 * i + 1];
    }
    EXPECT_GT(left_energy, 500) << mode;
    if (mode == MODE_SEPARATE) {
      EXPECT_EQ(right_energy, 0);
    } else {
      EXPECT_EQ(differences, 0);
    }
  }
}

}  // namespace
}  // namespace quartet::test
