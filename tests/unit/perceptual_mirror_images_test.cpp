// Noise near a QMF band edge and its mirror image across the edge: the
// model's image gains against the band merger itself, and the thresholds
// they lower.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "dsp/qmf.h"
#include "encoder/perceptual/fft.h"
#include "encoder/perceptual/mirror_images.h"
#include "kernel_table.h"
#include "result.h"

namespace quartet {
namespace {

constexpr double BAND_RATE = SAMPLE_RATE / 4.0;

// Power of x at hz, Hann-windowed.
double power_at(const std::vector<float>& x, double hz) {
  std::complex<double> sum = 0.0;
  const auto n = static_cast<double>(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
    sum += w * x[i] *
           std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(i) / SAMPLE_RATE);
  }
  return std::norm(sum);
}

// The merged output of a sine of `hz` (at the band rate) in one band alone.
std::vector<float> merge_sine_in_band(int32_t band, double hz) {
  QmfState* state = nullptr;
  EXPECT_EQ(create_qmf_synthesis_states(&state, 1), 0);
  std::vector<float> blocks(1024, 0.0f);
  std::vector<float> out;
  std::vector<float> frame(1024);
  for (int32_t f = 0; f < 24; ++f) {
    for (int32_t i = 0; i < 256; ++i) {
      const double n = 256.0 * f + i;
      blocks[256 * band + i] =
          static_cast<float>(std::cos(2.0 * std::numbers::pi * hz * n / BAND_RATE));
    }
    const float* const bands[4] = {&blocks[0], &blocks[256], &blocks[512], &blocks[768]};
    qmf_synthesize_frame(bands, frame.data(), state, GENERIC_KERNELS);
    if (f >= 8) out.insert(out.end(), frame.begin(), frame.end());
  }
  free_qmf_states(&state, 1);
  return out;
}

TEST(PerceptualMirrorImages, ImageGainsMatchWhatTheMergerLeavesAcrossEachEdge) {
  auto t = std::make_unique<ImageTables>();
  build_image_tables(t.get());
  struct Case {
    int32_t band;
    int32_t edge_line;
    int32_t level;
  };
  // Each band's sine near one of its edges; the merger's output has it on
  // its own side of the edge and its image on the other.
  const Case cases[] = {{0, 256, 1}, {1, 256, 1}, {1, 512, 0},
                        {2, 512, 0}, {2, 768, 1}, {3, 768, 1}};
  for (const Case& c : cases) {
    for (int32_t d : {4, 20, 40}) {
      SCOPED_TRACE(testing::Message()
                   << "band " << c.band << " edge " << c.edge_line << " d " << d);
      const double edge_hz = c.edge_line * MODEL_LINE_HZ;
      const bool below = c.edge_line > 256 * c.band;  // the edge above the band
      const double own_hz = edge_hz + (below ? -1.0 : 1.0) * (d + 0.5) * MODEL_LINE_HZ;
      const double image_hz = 2.0 * edge_hz - own_hz;
      // Odd bands come out mirrored; the band-rate frequency that lands at own_hz.
      const double offset = own_hz - 256 * c.band * MODEL_LINE_HZ;
      const double hz = c.band % 2 == 1 ? BAND_RATE / 2.0 - offset : offset;
      const std::vector<float> out = merge_sine_in_band(c.band, hz);
      const double own = power_at(out, own_hz);
      const double image = power_at(out, image_hz);
      ASSERT_GT(own, 1e3);
      EXPECT_NEAR(10.0 * std::log10(image / own), 10.0 * std::log10(t->gain[c.level][d]), 1.0);
    }
  }
  // The first split's transition is twice as wide in lines.
  EXPECT_GT(t->gain[0][32], t->gain[1][32]);
}

TEST(PerceptualMirrorImages, ThresholdsNearAnEdgeFollowTheQuieterMirror) {
  auto t = std::make_unique<ImageTables>();
  build_image_tables(t.get());
  std::vector<float> threshold(MODEL_BINS, 1.0f);
  for (int32_t k = 200; k < 256; ++k) threshold[k] = 1e-6f;  // little masking under the edge
  std::vector<float> limited = threshold;
  limit_mirror_images(t.get(), limited.data());
  // Just above the edge the noise may be only what its image leaves unheard below.
  for (int32_t d : {0, 16, 40}) {
    EXPECT_FLOAT_EQ(limited[256 + d], std::min(1.0f, 1e-6f / t->gain[1][d])) << d;
  }
  EXPECT_EQ(limited[400], 1.0f);   // far from every edge
  EXPECT_EQ(limited[230], 1e-6f);  // the quiet side keeps its own
  for (int32_t k = 0; k < MODEL_BINS; ++k) EXPECT_LE(limited[k], threshold[k]) << k;
}

}  // namespace
}  // namespace quartet
