#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "encoder/bit_count.h"
#include "encoder/perceptual/peak_components.h"
#include "encoder_fixture.h"
#include "tables.h"

namespace quartet {
namespace {

class PerceptualPeaks : public ::testing::Test {
 protected:
  test::CodingTables tables;
  std::unique_ptr<ChannelState> r = tables.record();
  std::vector<float> spectrum = std::vector<float>(1024, 0.0f);

  void SetUp() override {
    r->num_bands = 4;
    r->num_subbands = 1;
    r->tonal_table_mode = 1;
    // A soft floor under everything.
    for (int i = 0; i < 1024; ++i) spectrum[i] = (i % 2 ? 1.0f : -1.0f) * 20.0f;
  }
  void tone_at(int line, float level) {
    spectrum[line - 1] = 0.4f * level;
    spectrum[line] = level;
    spectrum[line + 1] = -0.6f * level;
  }
};

TEST_F(PerceptualPeaks, OnlyAPeakThatDominatesItsLinesIsTried) {
  tone_at(600, 9000.0f);
  EXPECT_EQ(dominant_peak(spectrum.data(), 576, 640), 599);  // the line below the peak first
  EXPECT_EQ(dominant_peak(spectrum.data(), 512, 576), -1);   // the floor alone
  // Two equal tones share the energy: neither dominates.
  tone_at(620, 9000.0f);
  EXPECT_EQ(dominant_peak(spectrum.data(), 576, 640), -1);
  // A peak at the top of its lines keeps the component inside them.
  std::vector<float> top(1024, 1.0f);
  top[63] = 5000.0f;
  EXPECT_EQ(dominant_peak(top.data(), 0, 64), 60);
}

// The bits the trial reports are what the record grows by, so that a frame
// planned with them never overflows; taking a peak back leaves record and
// spectrum as they were.
TEST_F(PerceptualPeaks, APeaksBitsAreWhatTheRecordGrowsByAndTakingItBackUndoesIt) {
  tone_at(100, 9000.0f);
  tone_at(300, 3000.0f);
  tone_at(310, -4000.0f);
  tone_at(900, 12000.0f);
  const std::vector<float> before_spectrum = spectrum;
  const int32_t empty = count_frame_bits(r.get());
  int32_t planned = 0;
  struct Case {
    int32_t position;
    int32_t wl;
  };
  for (const Case& c : {Case{99, 7}, Case{299, 7}, Case{309, 7}, Case{899, 6}}) {
    const int32_t before = count_frame_bits(r.get());
    PeakTrial trial;
    ASSERT_TRUE(add_peak(tables.config(), c.position, c.wl, spectrum.data(), r.get(), &trial));
    EXPECT_GE(trial.bits, count_frame_bits(r.get()) - before) << c.position;
    EXPECT_LE(trial.bits, count_frame_bits(r.get()) - before + 2) << c.position;
    planned += trial.bits;
    // What remains of the peak line is far under it.
    EXPECT_LT(std::fabs(spectrum[c.position + 1]),
              0.05f * std::fabs(before_spectrum[c.position + 1]));
  }
  EXPECT_EQ(r->num_tonal_groups, 2);  // one per word length
  EXPECT_GE(planned, count_frame_bits(r.get()) - empty);
  // A trial in a band the group had not used, taken back.
  const std::vector<float> kept = spectrum;
  const int32_t kept_bits = count_frame_bits(r.get());
  PeakTrial trial;
  ASSERT_TRUE(add_peak(tables.config(), 599, 7, spectrum.data(), r.get(), &trial));
  take_back_peak(trial, spectrum.data(), r.get());
  EXPECT_EQ(r->num_tonal_components, 4);
  EXPECT_EQ(r->tonal_groups[0].band_used[2], 0);
  EXPECT_EQ(count_frame_bits(r.get()), kept_bits);
  EXPECT_EQ(spectrum, kept);
}

TEST_F(PerceptualPeaks, AFullBlockOrPoolTakesNoMorePeaks) {
  PeakTrial trial;
  for (int k = 0; k < MAX_BLOCK_COMPONENTS; ++k) {
    ASSERT_TRUE(add_peak(tables.config(), 64 + 8 * k, 7, spectrum.data(), r.get(), &trial));
  }
  EXPECT_FALSE(add_peak(tables.config(), 120, 7, spectrum.data(), r.get(), &trial));
  EXPECT_TRUE(
      add_peak(tables.config(), 120, 6, spectrum.data(), r.get(), &trial));  // another group
  r->num_tonal_components = MAX_TONAL_COMPONENTS;
  EXPECT_FALSE(add_peak(tables.config(), 200, 7, spectrum.data(), r.get(), &trial));
}

}  // namespace
}  // namespace quartet
