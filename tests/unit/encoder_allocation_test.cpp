/*
 * Allocation runs over hand-built and random spectra, and the filled channel record is held
 * against the bit counter, the budget and the ranges of its coded values. A fixture test calls
 * channel() for a fresh record and budget, fills the spectrum, runs allocate_bits and, except in
 * the bit-by-bit budget sweep, passes the returned total to check_record. The last three tests
 * call single steps directly and compare them with results worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "encoder/bit_count.h"
#include "encoder/quantise.h"
#include "encoder/reference/allocation_estimates.h"
#include "encoder/reference/bit_allocation.h"
#include "encoder_fixture.h"
#include "tables.h"

namespace quartet {
namespace {

class EncoderAllocation : public ::testing::Test {
 protected:
  // Declared first because members are initialised in declaration order and both config and r come
  // from it.
  test::CodingTables tables;
  CodecConfig* config = tables.config();
  std::unique_ptr<ChannelState> r = tables.record();
  EncoderChannel enc_channel{};
  std::vector<float> spectrum = std::vector<float>(1024, 0.0f);

  // Replaces the record and the encoder channel so that no field carries over from an earlier
  // trial. The spectrum is left as it is, so a test that loops must overwrite or clear it itself.
  void channel(int32_t budget_bytes, int32_t subbands, int32_t bands) {
    r = tables.record();
    enc_channel = EncoderChannel{};
    enc_channel.budget_bytes = budget_bytes;
    enc_channel.budget_bits = 8 * budget_bytes;
    enc_channel.max_subbands = subbands;
    enc_channel.max_bands = bands;
    r->num_subbands = subbands;
    r->num_bands = bands;
  }

  // Every promise of the allocation for the record just filled.
  void check_record(int32_t total) {
    ASSERT_LE(total, enc_channel.budget_bits);
    ASSERT_EQ(total, count_frame_bits(r.get()));
    for (int j = 0; j < r->num_subbands; ++j) {
      // Word length 0 means no coded lines, so no bound is placed on the index or the quantised
      // lines here.
      if (r->wl[j] == 0) continue;
      ASSERT_LE(r->sf_index[j], 63);
      for (int i = config->subband_start[j]; i < config->subband_start[j + 1]; ++i) {
        ASSERT_LE(std::abs(r->qspectrum[i]), config->wl_max[r->wl[j]]) << "line " << i;
      }
    }
    for (int c = 0; c < r->num_tonal_components; ++c) {
      ASSERT_LE(r->tonal_components[c].sf_index, 63);
      for (int i = 0; i < 4; ++i) ASSERT_LE(std::abs(r->tonal_components[c].values[i]), 31);
    }
  }
};

TEST_F(EncoderAllocation, SilentChannelCostsTheFixedPartOnly) {
  channel(192, 32, 4);
  const int32_t total = allocate_bits(spectrum.data(), &enc_channel, r.get());
  // Header and band count 8, an empty gain list of 3 for each of 4 bands, 11 for the tonal group
  // count 5, subband count 5 and table set 1, then 3 per word length: 8 + 12 + 11 + 96 = 127.
  EXPECT_EQ(total, 8 + 3 * 4 + 11 + 3 * 32);
  EXPECT_EQ(r->num_tonal_groups, 0);
  for (int j = 0; j < 32; ++j) EXPECT_EQ(r->wl[j], 0) << j;
  check_record(total);
}

TEST_F(EncoderAllocation, SubbandOfIndexTwoIsNeverCoded) {
  struct Case {
    float magnitude;
    bool coded;
  };
  for (const Case c : {Case{0.045f, false}, Case{0.055f, true}}) {
    ASSERT_EQ(scale_factor_index(c.magnitude), c.coded ? 3 : 2);
    // 4096 bits for eight non-zero lines, so a shortage of bits does not explain an uncoded
    // subband.
    channel(512, 32, 4);
    std::fill(spectrum.begin(), spectrum.end(), 0.0f);
    for (int i = 40; i < 48; ++i) spectrum[i] = (i % 2 ? 1 : -1) * c.magnitude;  // subband 5
    check_record(allocate_bits(spectrum.data(), &enc_channel, r.get()));
    EXPECT_EQ(r->wl[5] > 0, c.coded) << c.magnitude;
  }
}

TEST_F(EncoderAllocation, BudgetBelowFiftyBytesKeepsWordLengthsLow) {
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  int32_t largest = 0;
  for (int trial = 0; trial < 20; ++trial) {
    channel(49, 20, 2);
    for (int i = 0; i < 1024; ++i) spectrum[i] = noise(rng) * (i < 64 ? 3000.0f : 30.0f);
    check_record(allocate_bits(spectrum.data(), &enc_channel, r.get()));
    for (int j = 0; j < 20; ++j) largest = std::max(largest, r->wl[j]);
  }
  EXPECT_LE(largest, 5);  // 3, raised at most once by the slack and once by the refinement
  // Without a lower bound the test would also pass if nothing were coded.
  EXPECT_GE(largest, 1);
}

// Many strong tones fill the tonal part up to what is available; the 2-bit
// table mode must still fit.
TEST_F(EncoderAllocation, TonalPartAndItsModeStayWithinTheBudget) {
  for (int g = 0; g < 64; g += 3) spectrum[4 * g + 1] = 20000.0f;
  for (int32_t bits = 180; bits < 1200; ++bits) {
    channel(0, 18, 1);
    // Set in bits after channel(), which derives whole bytes only; the sweep needs totals that are
    // not multiples of 8.
    enc_channel.budget_bits = bits;
    // A new copy per budget, so nothing the call may write to the lines reaches the next round.
    std::vector<float> lines(spectrum);
    const int32_t total = allocate_bits(lines.data(), &enc_channel, r.get());
    ASSERT_LE(total, bits);
    ASSERT_EQ(total, count_frame_bits(r.get())) << bits;
  }
}

TEST_F(EncoderAllocation, PeakInBandTwoIsAdmittedFirst) {
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  for (int i = 0; i < 1024; ++i)
    spectrum[i] = noise(rng) * (i >= 512 && i < 768 ? 2000.0f : 200.0f);
  channel(60, 30, 3);
  check_record(allocate_bits(spectrum.data(), &enc_channel, r.get()));
  for (int j = 26; j < 30; ++j) EXPECT_GT(r->wl[j], 0) << j;
  int32_t dropped_below = 0;
  for (int j = 0; j < 26; ++j) dropped_below += r->wl[j] == 0;
  // Some lower subband has to lose out; otherwise 480 bits would have been enough for all and the
  // order of admission would not show.
  EXPECT_GT(dropped_below, 0);
}

TEST_F(EncoderAllocation, EveryBudgetAndSpectrumFitsAndCountsExactly) {
  std::mt19937 rng(42);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  struct Limit {
    int32_t subbands;
    int32_t bands;
  };
  // Two subband counts for each band count from 1 to 4; 400 trials use each pair 50 times.
  const Limit limits[] = {{13, 1}, {18, 1}, {20, 2}, {26, 2}, {27, 3}, {30, 3}, {31, 4}, {32, 4}};
  for (int trial = 0; trial < 400; ++trial) {
    const Limit lim = limits[trial % 8];
    const int32_t bytes = 21 + static_cast<int32_t>(rng() % 800);
    channel(bytes, lim.subbands, lim.bands);
    r->joint_second = static_cast<int32_t>(rng() % 2);
    // Points go into all four bands, even those beyond lim.bands. Only coded bands are counted, at
    // 9 bits a point, and that share is gone before any line is coded.
    for (int b = 0; b < 4; ++b) {
      r->gain[b].npoints = static_cast<int32_t>(rng() % 3);
      for (int k = 0; k < r->gain[b].npoints; ++k) {
        r->gain[b].location[k] = 10 * k;
        r->gain[b].level_code[k] = 6;
      }
    }
    const float scale = std::pow(10.0f, static_cast<float>(rng() % 7) - 1.0f);  // 0.1 .. 1e5
    for (int i = 0; i < 1024; ++i) {
      float v = noise(rng) * scale;
      if (rng() % 50 == 0) v *= 300.0f;  // spikes, some of them far above 65536
      spectrum[i] = v;
    }
    check_record(allocate_bits(spectrum.data(), &enc_channel, r.get()));
    // A failed ASSERT inside check_record returns from that helper only, so the loop has to look
    // for it and stop, naming the trial.
    if (HasFatalFailure()) {
      ADD_FAILURE() << "trial " << trial << " bytes " << bytes;
      return;
    }
  }
}

TEST_F(EncoderAllocation, GroupMaximaAbove65536TakeIndex63AndClippedValues) {
  channel(400, 32, 4);
  for (int i = 0; i < 8; ++i) spectrum[i] = (i % 2 ? -1.0f : 1.0f) * 2.0e5f;  // subband 0
  for (int i = 8; i < 1024; ++i) spectrum[i] = 70000.0f * ((i * 37) % 11 - 5) / 5.0f;
  const int32_t total = allocate_bits(spectrum.data(), &enc_channel, r.get());
  check_record(total);
  EXPECT_EQ(r->sf_index[0], 63);
  ASSERT_GT(r->wl[0], 0);
  // A line beyond the largest scale factor lands on the outermost quantised value instead of
  // running past the table's range.
  EXPECT_EQ(std::abs(r->qspectrum[0]), config->wl_max[r->wl[0]]);
}

TEST(EncoderAllocationSteps, LevelsToWordLengths) {
  const float level[5] = {-3.0f, 0.9f, 2.99f, 5.5f, 12.0f};
  int32_t wl[5];
  // Cap 7, offset 0: the fraction is dropped (2.99 gives 2), anything below 1 becomes 1, and 12
  // stops at 7.
  levels_to_wl(level, 5, 7, 0, wl);
  const int32_t plain[5] = {1, 1, 2, 5, 7};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(wl[j], plain[j]) << j;
  // Cap 3, offset 3, taken off before the fraction is dropped: 5.5 - 3 = 2.5 gives 2, and 12 - 3 =
  // 9 stops at 3.
  levels_to_wl(level, 5, 3, 3, wl);
  const int32_t small[5] = {1, 1, 1, 2, 3};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(wl[j], small[j]) << j;
}

TEST(EncoderAllocationSteps, EstimateCountsSmallAndActiveGroups) {
  test::CodingTables tables;
  int32_t group_sf[256] = {};
  group_sf[0] = 30;  // subband 0: groups 0 and 1
  group_sf[1] = 20;  // small at wl 4 (margin 9): 20 < 30 - 9
  const int32_t sf[2] = {30, 30};
  const int32_t wl[2] = {4, 0};
  int32_t bits[2];
  const int32_t total = estimate_subband_bits(tables.config(), sf, wl, group_sf, 2, bits);
  // Four active lines at 2.9 bits and four small ones at 1.0 make 15.6, cut to 15; the scale
  // factor's 6 bits bring it to 21.
  EXPECT_EQ(bits[0], static_cast<int32_t>(4 * 2.9f + 4 * 1.0f) + 6);
  EXPECT_EQ(bits[1], 0);
  EXPECT_EQ(total, bits[0]);
  const int32_t mixed[4] = {0, 1, 4, 7};
  const LineClasses c = count_lines_by_class(tables.config(), mixed, 4);
  EXPECT_EQ(c.wl0, 8);
  EXPECT_EQ(c.wl1, 8);
  EXPECT_EQ(c.wl2to6, 8);
  EXPECT_EQ(c.wl7, 8);
}

TEST(EncoderAllocationSteps, QuantiseSubbandRoundsToEvenAttenuatesAndStaysInRange) {
  test::CodingTables tables;
  const float lines[8] = {0.5f / 1.5f, -0.5f / 1.5f, 1.0f, -1.0f, 0.99999994f, 3.0f, 0.0f, 0.6f};
  int32_t q[8];
  const int32_t bits = quantise_subband(tables.config(), 1, 0, 8, lines, q);
  const int32_t expected[8] = {0, 0, 1, -1, 1, 1, 0, 1};  // 0.5 to even, edges clipped
  for (int i = 0; i < 8; ++i) EXPECT_EQ(q[i], expected[i]) << i;
  EXPECT_EQ(bits, 6 + count_code_bits(&tables.config()->spectral_tables[0][1], q, 8));
  const float loud[8] = {0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f};
  quantise_subband(tables.config(), 7, 1, 8, loud, q);
  // The third argument switches on the attenuation: 0.99 * 31.5 is about 31.2, and the factor
  // lowers it to about 24.8, so 25 is stored instead of 31.
  EXPECT_EQ(q[0], static_cast<int32_t>(std::lrint(0.99f * 31.5f * 0.794328213f)));
  // At word length 0 even the 6 scale factor bits are not charged.
  EXPECT_EQ(quantise_subband(tables.config(), 0, 0, 8, loud, q), 0);
}

}  // namespace
}  // namespace quartet
