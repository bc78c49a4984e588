// The hearing model of the perceptual encoder: its spectrum, its masking
// thresholds, its gain points around attacks and its temporal factors.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "encoder/perceptual/fft.h"
#include "encoder/perceptual/masking_model.h"
#include "encoder/perceptual/temporal_model.h"
#include "tables.h"

namespace quartet {
namespace {

std::vector<float> sine(double bin, double amplitude) {
  std::vector<float> x(MODEL_FFT_SIZE);
  for (int32_t n = 0; n < MODEL_FFT_SIZE; ++n) {
    x[n] =
        static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * bin * n / MODEL_FFT_SIZE));
  }
  return x;
}

TEST(PerceptualSpectrum, ASinePeaksAtItsBinAndNoiseReadsAsItsScale) {
  auto t = std::make_unique<FftTables>();
  build_fft_tables(t.get(), 1.0f);
  std::vector<float> power(MODEL_BINS);
  for (double bin : {3.0, 100.0, 511.0, 1000.0}) {
    SCOPED_TRACE(bin);
    const std::vector<float> x = sine(bin, 1000.0);
    power_spectrum(x.data(), t.get(), power.data());
    int32_t peak = 0;
    for (int32_t k = 1; k < MODEL_BINS; ++k) {
      if (power[k] > power[peak]) peak = k;
    }
    EXPECT_EQ(peak, static_cast<int32_t>(bin));
    // Far from the sine the Hann window leaves next to nothing.
    const int32_t far = peak > 512 ? peak - 200 : peak + 200;
    EXPECT_LT(power[far], 1e-6f * power[peak]);
  }
  // White noise of unit variance: each bin reads the scale on average.
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  double mean = 0.0;
  constexpr int32_t TRIALS = 64;
  for (int32_t trial = 0; trial < TRIALS; ++trial) {
    std::vector<float> x(MODEL_FFT_SIZE);
    for (float& v : x) v = noise(rng);
    power_spectrum(x.data(), t.get(), power.data());
    for (float p : power) mean += p;
  }
  mean /= TRIALS * MODEL_BINS;
  EXPECT_NEAR(mean, 1.0, 0.05);
}

TEST(PerceptualMasking, ToneMasksItsNeighbourhoodMoreThanFarAwayAndSilenceOnlyQuiet) {
  auto t = std::make_unique<MaskingTables>();
  build_masking_tables(t.get());
  EXPECT_GT(t->num_partitions, 40);
  EXPECT_LE(t->num_partitions, MAX_PARTITIONS);
  std::vector<float> power(MODEL_BINS, 0.0f);
  std::vector<float> threshold(MODEL_BINS);
  masking_threshold(power.data(), t.get(), threshold.data());
  for (int32_t k = 0; k < MODEL_BINS; ++k) ASSERT_EQ(threshold[k], t->quiet[k]) << k;
  // The threshold in quiet is lowest in the ear's most sensitive region.
  EXPECT_LT(t->quiet[160], t->quiet[5]);    // 3.5 kHz against 100 Hz
  EXPECT_LT(t->quiet[160], t->quiet[900]);  // against 19 kHz

  power[200] = 1e9f;  // a partial near 4.3 kHz
  masking_threshold(power.data(), t.get(), threshold.data());
  EXPECT_LT(threshold[200], power[200]);      // a masker hides less than itself
  EXPECT_GT(threshold[200], threshold[150]);  // masking falls off below
  EXPECT_GT(threshold[200], threshold[300]);  // and above
  EXPECT_GT(threshold[230], threshold[170]);  // but reaches further up than down
}

TEST(PerceptualMasking, ADcOffsetMasksFarLessThanAnAudibleLowPartial) {
  auto t = std::make_unique<MaskingTables>();
  build_masking_tables(t.get());
  std::vector<float> power(MODEL_BINS, 0.0f);
  std::vector<float> offset(MODEL_BINS);
  std::vector<float> partial(MODEL_BINS);
  power[0] = 1e12f;  // what the window leaves of a large offset
  power[1] = 2.5e11f;
  masking_threshold(power.data(), t.get(), offset.data());
  std::fill(power.begin(), power.end(), 0.0f);
  power[4] = 1e12f;  // near 90 Hz
  power[5] = 2.5e11f;
  masking_threshold(power.data(), t.get(), partial.data());
  // Two octaves up, the partial masks a hundred times more.
  for (int32_t k = 14; k <= 20; ++k) EXPECT_GT(partial[k], 100.0f * offset[k]) << k;
}

// A band signal of three blocks: quiet, then a burst at segment `onset` of
// the current block (or of the look-ahead).
struct Envelope {
  TemporalTables tables{};
  ChannelEnvelope env{};
  std::vector<float> bands[4];
  Envelope() {
    build_temporal_tables(&tables);
    for (auto& b : bands) b.assign(768, 0.0f);
  }
  void feed(const std::vector<float> (&blocks)[4]) {
    const float* pointers[4];
    for (int32_t b = 0; b < 4; ++b) {
      // The newest block is the last third of the band buffer.
      std::copy(blocks[b].begin(), blocks[b].end(), bands[b].begin() + 512);
      pointers[b] = bands[b].data();
    }
    update_envelope(&env, pointers, &tables);
  }
};

std::vector<float> block(float level, int32_t from_sample, float before) {
  std::vector<float> x(256);
  for (int32_t i = 0; i < 256; ++i) {
    const float a = i >= from_sample ? level : before;
    x[i] = a * ((i % 2) ? 1.0f : -1.0f);
  }
  return x;
}

TEST(PerceptualGain, AnAttackAfterQuietRaisesWhatComesBeforeItAndSteadySoundDoesNot) {
  struct Case {
    float quiet;    // level before the attack in band 1
    int32_t onset;  // sample of the current block where it starts
    bool raised;
  };
  const Case cases[] = {
      {0.0f, 128, true},      // burst out of silence
      {50.0f, 128, true},     // burst over a quiet background
      {8000.0f, 128, false},  // no jump at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quiet << " before, onset " << c.onset);
    Envelope e;
    const std::vector<float> silent(256, 0.0f);
    std::vector<float> first[4] = {silent, block(c.quiet, 0, c.quiet), silent, silent};
    std::vector<float> second[4] = {silent, block(8000.0f, c.onset, c.quiet), silent, silent};
    std::vector<float> third[4] = {silent, block(8000.0f, 0, 8000.0f), silent, silent};
    e.feed(first);
    e.feed(second);  // becomes the current block when the third arrives
    e.feed(third);
    GainBand prev[4] = {};
    GainBand cur[4] = {};
    choose_gain_points(&e.env, prev, 0, &e.tables, cur);
    EXPECT_EQ(cur[0].npoints, 0);
    if (!c.raised) {
      EXPECT_EQ(cur[1].npoints, 0);
      continue;
    }
    ASSERT_GE(cur[1].npoints, 1);
    // The ramp lies in the segment just before the attack, at a raising level.
    EXPECT_EQ(cur[1].location[0], c.onset / 8 - 1);
    EXPECT_GT(cur[1].level_code[0] - 4, 0);
    // Raised, the quiet stretch hides the noise far better than without.
    float with_gain[TEMPORAL_REGIONS];
    float without[TEMPORAL_REGIONS];
    const GainBand none[4] = {};
    HeardNoise heard;
    heard_noise(prev, cur, &e.tables, &heard);
    temporal_factors(&e.env, &heard, &e.tables, with_gain);
    heard_noise(prev, none, &e.tables, &heard);
    temporal_factors(&e.env, &heard, &e.tables, without);
    const int32_t band1 = temporal_region_of_subband(band_first_subband(1));
    EXPECT_LT(without[band1], 0.05f);
    EXPECT_GT(with_gain[band1], 4.0f * without[band1]);
  }
}

// The exponent the gain data give each segment of the current block.
std::vector<int32_t> current_exponents(const GainBand& g) {
  std::vector<int32_t> e(SEGMENTS_PER_BLOCK, 0);
  int32_t start = 0;
  for (int32_t i = 0; i < g.npoints; ++i) {
    for (int32_t s = start; s <= g.location[i]; ++s) e[s] = g.level_code[i] - 4;
    start = std::max(start, g.location[i] + 1);
  }
  return e;
}

TEST(PerceptualGain, ASoftLeadInAfterSilenceDoesNotTakeTheLoudAttacksGainPoint) {
  // Silence, a stroke's faint first sliver from sample 16 of the current block,
  // and its loud attack 112 band samples (10 ms) later.
  constexpr int32_t LEAD = 16;
  constexpr int32_t ATTACK = 128;
  constexpr float LOUD = 16000.0f;
  const float leads_db[] = {-45.0f, -40.0f, -30.0f, -20.0f};
  for (float lead_db : leads_db) {
    SCOPED_TRACE(testing::Message() << "lead-in at " << lead_db << " dB");
    const float lead = LOUD * std::pow(10.0f, lead_db / 20.0f);
    std::vector<float> current = block(LOUD, ATTACK, 0.0f);
    for (int32_t i = LEAD; i < ATTACK; ++i) current[i] = lead * ((i % 2) ? 1.0f : -1.0f);
    Envelope e;
    const std::vector<float> silent(256, 0.0f);
    std::vector<float> first[4] = {silent, silent, silent, silent};
    std::vector<float> second[4] = {silent, current, silent, silent};
    std::vector<float> third[4] = {silent, block(LOUD, 0, LOUD), silent, silent};
    e.feed(first);
    e.feed(second);
    e.feed(third);
    GainBand prev[4] = {};
    GainBand cur[4] = {};
    choose_gain_points(&e.env, prev, 0, &e.tables, cur);
    ASSERT_GE(cur[1].npoints, 1);
    const std::vector<int32_t> exponent = current_exponents(cur[1]);
    // The lead-in is lowered with the silence before it, not coded at the
    // loud attack's level: its noise comes down by the jump to the attack.
    const int32_t jump = static_cast<int32_t>(0.5f * std::log2(std::pow(10.0f, -lead_db / 10.0f)));
    for (int32_t s = LEAD / 8; s < ATTACK / 8; ++s) EXPECT_GE(exponent[s], jump) << "segment " << s;
    EXPECT_EQ(exponent[ATTACK / 8], 0);
    // The silence before the lead-in is lowered at least as far.
    for (int32_t s = 0; s < LEAD / 8; ++s) EXPECT_GE(exponent[s], exponent[LEAD / 8]) << s;
  }
}

TEST(PerceptualTemporal, OnlyAGainCurveThatLowersTheEndLiftsTheNoiseHeard) {
  auto t = std::make_unique<TemporalTables>();
  build_temporal_tables(t.get());
  // Band 0's factor with the previous curve flat and this one as given.
  auto factor_after = [&](const GainBand& cur) {
    const GainBand prev[4] = {};
    GainBand bands[4] = {};
    bands[0] = cur;
    HeardNoise heard;
    heard_noise(prev, bands, t.get(), &heard);
    return gain_noise_factor(&heard, 0);
  };
  const GainBand none{};
  EXPECT_EQ(factor_after(none), 1.0f);
  // A raise before an attack scales the noise there down: nothing is lifted.
  GainBand raise{};
  raise.npoints = 1;
  raise.location[0] = 10;
  raise.level_code[0] = 4 + 2;
  EXPECT_EQ(factor_after(raise), 1.0f);
  // Lowering the end by an octave plays everything before it louder, its
  // noise four times the power.
  GainBand fall{};
  fall.npoints = 1;
  fall.location[0] = 20;
  fall.level_code[0] = 4 - 1;
  const float f = factor_after(fall);
  EXPECT_GE(f, 0.25f);
  EXPECT_LT(f, 0.5f);
}

}  // namespace
}  // namespace quartet
