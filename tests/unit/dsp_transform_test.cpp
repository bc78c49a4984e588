/*
 * Checks imdct_band and mdct_band against directly summed cosines, then against each other. The
 * forward transform windows 512 samples and gives 256 lines; the inverse turns 256 lines into 512
 * windowed samples that still contain aliasing. Only overlap-adding neighbouring blocks, with the
 * analysis window on the way in and the synthesis window on the way out, removes it. The reverse
 * flag mirrors the line order and must be the same in both directions for a round trip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/transform.h"
#include "unit/random_values.h"

namespace quartet {
namespace {

using test::random_values;

// The MDCT cosine for 256 lines, with the phase offset 128.5 = 256 / 2 + 1 / 2. Double precision
// keeps its own error far below the tolerances.
double basis(int32_t n, int32_t k) {
  return std::cos(std::numbers::pi / 256.0 * (n + 128.5) * (k + 0.5));
}

std::vector<float> ones(int32_t n) { return std::vector<float>(static_cast<std::size_t>(n), 1.0f); }

std::vector<float> analysis_window() {
  std::vector<float> w(512);
  EXPECT_EQ(build_window(512, 1.0, w.data()), 0);
  return w;
}

std::vector<float> synthesis_window() {
  std::vector<float> v(512);
  EXPECT_EQ(build_synthesis_window(512, 1.0, v.data()), 0);
  return v;
}

TEST(Transform, ImdctOfOneLineIsItsCosine) {
  for (int32_t k0 : {0, 1, 77, 255}) {
    std::vector<float> spectrum(256, 0.0f);
    spectrum[static_cast<std::size_t>(k0)] = 1.0f;
    std::vector<float> out(512);
    // The temporary window lives until the end of this full expression, so the pointer stays valid
    // during the call.
    imdct_band(spectrum.data(), out.data(), ones(512).data(), 0);
    for (int32_t n = 0; n < 512; ++n) {
      ASSERT_NEAR(out[static_cast<std::size_t>(n)], basis(n, k0), 2e-6)
          << "line " << k0 << " n " << n;
    }
  }
}

// The squared cosine sums to 256 over the 512 samples and the forward transform divides by 128,
// which gives 2. Other lines are orthogonal and give 0.
TEST(Transform, MdctOfOneCosineIsTwoAtItsLine) {
  for (int32_t k0 : {0, 3, 128, 255}) {
    std::vector<float> block(512);
    for (int32_t n = 0; n < 512; ++n)
      block[static_cast<std::size_t>(n)] = static_cast<float>(basis(n, k0));
    std::vector<float> out(256);
    mdct_band(block.data(), out.data(), ones(512).data(), 0);
    for (int32_t k = 0; k < 256; ++k) {
      ASSERT_NEAR(out[static_cast<std::size_t>(k)], k == k0 ? 2.0 : 0.0, 2e-6)
          << "line " << k0 << " k " << k;
    }
  }
}

// Random data against the closed forms, with a real window.
TEST(Transform, MatchesClosedFormsOnRandomData) {
  const std::vector<float> w = analysis_window();
  const std::vector<float> spectrum = random_values(256, 1, 1000.0f);
  std::vector<float> out(512);
  imdct_band(spectrum.data(), out.data(), w.data(), 0);
  for (int32_t n = 0; n < 512; ++n) {
    double sum = 0.0;
    for (int32_t k = 0; k < 256; ++k) sum += spectrum[static_cast<std::size_t>(k)] * basis(n, k);
    // The inverse applies the window after the sum and adds no scale factor.
    ASSERT_NEAR(out[static_cast<std::size_t>(n)], w[static_cast<std::size_t>(n)] * sum, 0.05) << n;
  }

  const std::vector<float> block = random_values(512, 2, 30000.0f);
  std::vector<float> lines(256);
  mdct_band(block.data(), lines.data(), w.data(), 0);
  for (int32_t k = 0; k < 256; ++k) {
    double sum = 0.0;
    for (int32_t n = 0; n < 512; ++n) {
      sum += static_cast<double>(w[static_cast<std::size_t>(n)]) *
             block[static_cast<std::size_t>(n)] * basis(n, k);
    }
    // The forward transform windows before the sum, and 1 / 128 is its whole scale.
    ASSERT_NEAR(lines[static_cast<std::size_t>(k)], sum / 128.0, 0.05) << k;
  }
}

TEST(Transform, ReverseFlagMirrorsTheSpectrum) {
  const std::vector<float> w = analysis_window();
  const std::vector<float> spectrum = random_values(256, 3, 100.0f);
  std::vector<float> mirrored(spectrum.rbegin(), spectrum.rend());
  std::vector<float> reversed_out(512);
  std::vector<float> plain_out(512);
  imdct_band(spectrum.data(), reversed_out.data(), w.data(), 1);
  imdct_band(mirrored.data(), plain_out.data(), w.data(), 0);
  EXPECT_EQ(reversed_out, plain_out);

  const std::vector<float> block = random_values(512, 4, 100.0f);
  std::vector<float> plain(256);
  std::vector<float> reversed(256);
  mdct_band(block.data(), plain.data(), w.data(), 0);
  mdct_band(block.data(), reversed.data(), w.data(), 1);
  EXPECT_EQ(reversed, std::vector<float>(plain.rbegin(), plain.rend()));
}

TEST(Transform, SilenceGivesExactZeros) {
  const std::vector<float> w = analysis_window();
  const std::vector<float> zeros(512, 0.0f);
  std::vector<float> out(512, 1.0f);
  imdct_band(zeros.data(), out.data(), w.data(), 1);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  std::vector<float> lines(256, 1.0f);
  mdct_band(zeros.data(), lines.data(), w.data(), 1);
  for (float v : lines) ASSERT_EQ(v, 0.0f);
}

// Blocks of 512 advancing by 256: w for analysis, v plus overlap-add for
// synthesis returns the signal one block later.
TEST(Transform, OverlappingBlocksReconstruct) {
  const std::vector<float> w = analysis_window();
  const std::vector<float> v = synthesis_window();
  constexpr int32_t BLOCKS = 8;
  // The extra 256 samples are needed because the last block starts at 256 * 7 = 1792 and reads up
  // to 2304 = 256 * 9.
  const std::vector<float> signal = random_values(256 * (BLOCKS + 1), 5, 30000.0f);
  for (int32_t reverse : {0, 1}) {
    // Starts empty for each flag, so that the second pass does not use the first one's tail.
    std::vector<float> overlap(256, 0.0f);
    for (int32_t b = 0; b < BLOCKS; ++b) {
      std::vector<float> lines(256);
      std::vector<float> out(512);
      mdct_band(&signal[static_cast<std::size_t>(256 * b)], lines.data(), w.data(), reverse);
      imdct_band(lines.data(), out.data(), v.data(), reverse);
      for (int32_t i = 0; i < 256; ++i) {
        const float sample =
            out[static_cast<std::size_t>(i)] + overlap[static_cast<std::size_t>(i)];
        // Saved after the old overlap has been used, and before the skip below, because block 1
        // needs the second half of block 0.
        overlap[static_cast<std::size_t>(i)] = out[static_cast<std::size_t>(256 + i)];
        if (b == 0) continue;  // the first half still lacks its earlier block
        ASSERT_NEAR(sample, signal[static_cast<std::size_t>(256 * b + i)], 0.05)
            << "reverse " << reverse << " block " << b << " sample " << i;
      }
    }
  }
}

}  // namespace
}  // namespace quartet
