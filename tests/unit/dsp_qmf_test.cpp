/*
 * Runs signals through the four-band analysis tree and back through the synthesis tree, and checks
 * delay, silence, band order and reconstruction. Each frame of 1024 samples becomes four bands of
 * 256 in bands_, which the next analysis overwrites, so synthesis has to follow before another
 * frame is analyzed. The two states carry filter history from frame to frame, so frames must be
 * passed in order and a test that needs a clean start calls fresh_states. A separate test makes
 * each allocation of the state creation fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/qmf.h"
#include "kernel_table.h"
#include "memory.h"
#include "result.h"

namespace quartet {
namespace {

// Each split and merge with 48 taps delays by 47 samples. The outer stage runs at the full rate
// and the inner one at half of it, so the total is 47 + 2 * 47 = 141.
constexpr int32_t TREE_DELAY = 141;

// One analysis state (taps h) and one synthesis state (taps 2h), through the
// generic kernels whatever the process installed.
class QmfTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(fresh_states(), 0); }
  void TearDown() override { release_states(); }

  // Releases the old states first, so a test can call it again to clear the filter history.
  int32_t fresh_states() {
    release_states();
    if (create_qmf_analysis_states(&analysis_, 1) == RC_FAIL) return RC_FAIL;
    return create_qmf_synthesis_states(&synthesis_, 1);
  }
  // The null checks cover the first call from SetUp and a creation that stopped halfway, since
  // TearDown runs even when SetUp fails.
  void release_states() {
    if (analysis_ != nullptr) free_qmf_states(&analysis_, 1);
    if (synthesis_ != nullptr) free_qmf_states(&synthesis_, 1);
  }

  // Splits one frame into bands_ (256 per band, band b at 256 b).
  void analyze(const float* frame) {
    float* const bands[4] = {&bands_[0], &bands_[256], &bands_[512], &bands_[768]};
    qmf_analyze_frame(frame, bands, analysis_, GENERIC_KERNELS);
  }
  void synthesize(float* frame) {
    const float* const bands[4] = {&bands_[0], &bands_[256], &bands_[512], &bands_[768]};
    qmf_synthesize_frame(bands, frame, synthesis_, GENERIC_KERNELS);
  }
  double band_energy(int32_t band) const {
    double sum = 0.0;
    for (int32_t i = 0; i < 256; ++i)
      sum += static_cast<double>(bands_[256 * band + i]) * bands_[256 * band + i];
    return sum;
  }

  QmfState* analysis_ = nullptr;
  QmfState* synthesis_ = nullptr;
  std::vector<float> bands_ = std::vector<float>(1024);
};

TEST_F(QmfTreeTest, ImpulseReturnsAfterTheTreeDelay) {
  constexpr int32_t AT = 900;  // crosses a frame boundary on its way through
  std::vector<float> input(2048, 0.0f);
  input[AT] = 1.0f;
  std::vector<float> output(2048);
  for (int32_t f = 0; f < 2; ++f) {
    analyze(&input[1024 * f]);
    synthesize(&output[1024 * f]);
  }
  // Sample 900 + 141 = 1041 is in the second frame, so the result depends on history kept in both
  // states.
  EXPECT_NEAR(output[AT + TREE_DELAY], 1.0f, 1e-3f);
  for (int32_t n = 0; n < 2048; ++n) {
    if (n == AT + TREE_DELAY) continue;
    ASSERT_LT(std::fabs(output[static_cast<std::size_t>(n)]), 1e-3f) << n;
  }
}

TEST_F(QmfTreeTest, SilenceGivesExactZeros) {
  std::vector<float> input(1024, 0.0f);
  std::vector<float> output(1024, 1.0f);
  for (int32_t f = 0; f < 3; ++f) {
    analyze(input.data());
    for (float v : bands_) ASSERT_EQ(v, 0.0f);
    synthesize(output.data());
    for (float v : output) ASSERT_EQ(v, 0.0f);
  }
}

// Band order follows frequency, including the swapped outputs of the upper half.
TEST_F(QmfTreeTest, SinesLandInTheirBands) {
  struct Case {
    double hz;
    int32_t band;
    double min_share;
  };
  // Each band is 22050 / 4 = 5512.5 Hz wide. 6000 and 12000 Hz lie close above the edges at 5512.5
  // and 11025 Hz, where the filters leak into the neighbour, so a smaller share is asked of them.
  for (const Case& c : {Case{1000.0, 0, 0.99}, Case{6000.0, 1, 0.9}, Case{12000.0, 2, 0.9},
                        Case{18000.0, 3, 0.99}}) {
    ASSERT_EQ(fresh_states(), 0);
    std::vector<float> frame(1024);
    // The band energies describe only the last frame; the first two let the filters settle after
    // the sine's abrupt start.
    for (int32_t f = 0; f < 3; ++f) {
      for (int32_t n = 0; n < 1024; ++n) {
        // The time index runs on across frames, which keeps the phase continuous.
        frame[static_cast<std::size_t>(n)] = static_cast<float>(
            10000.0 * std::sin(2.0 * std::numbers::pi * c.hz * (1024 * f + n) / 44100.0));
      }
      analyze(frame.data());
    }
    double total = 0.0;
    for (int32_t b = 0; b < 4; ++b) total += band_energy(b);
    EXPECT_GT(band_energy(c.band) / total, c.min_share) << c.hz << " Hz";
  }
}

// A random signal comes back delayed through several frames, within the
// prototype's small reconstruction error.
TEST_F(QmfTreeTest, RandomSignalReconstructs) {
  constexpr int32_t FRAMES = 4;
  std::vector<float> input(1024 * FRAMES);
  uint32_t seed = 12345;
  for (float& x : input) {
    seed = seed * 1664525u + 1013904223u;
    // The upper 16 bits, 0 to 65535, are shifted to -32768 to 32767.
    x = static_cast<float>(static_cast<int32_t>(seed >> 16) - 32768);
  }
  std::vector<float> output(1024 * FRAMES);
  for (int32_t f = 0; f < FRAMES; ++f) {
    analyze(&input[static_cast<std::size_t>(1024 * f)]);
    synthesize(&output[static_cast<std::size_t>(1024 * f)]);
  }
  // Output before the delay has no matching input sample.
  for (int32_t n = TREE_DELAY; n < 1024 * FRAMES; ++n) {
    ASSERT_NEAR(output[static_cast<std::size_t>(n)],
                input[static_cast<std::size_t>(n - TREE_DELAY)], 0.001 * 32768)
        << n;
  }
}

// Prototype, two states, taps: each allocation fails in turn.
TEST(QmfStates, FailedCreationAtEveryAllocationIsReleasable) {
  // The limit is fixed at 4, so it has to follow any change in the number of allocations.
  for (uint64_t n = 1; n <= 4; ++n) {
    QmfState* states[2] = {};
    mem_fail_after(n);
    EXPECT_EQ(create_qmf_synthesis_states(states, 2), RC_FAIL) << n;
    mem_fail_after(0);
    free_qmf_states(states, 2);
  }
}

}  // namespace
}  // namespace quartet
