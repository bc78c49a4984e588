#include "encoder/perceptual/mirror_images.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "dsp/qmf.h"
#include "encoder/perceptual/fft.h"
#include "result.h"

namespace quartet {

namespace {

constexpr double PI = std::numbers::pi;

// Magnitude of the prototype low-pass at w radians per sample.
double prototype_response(const float* taps, double w) {
  std::complex<double> sum = 0.0;
  for (int32_t n = 0; n < QMF_TAPS; ++n)
    sum += static_cast<double>(taps[n]) * std::polar(1.0, -w * n);
  return std::abs(sum);
}

struct Edge {
  int32_t line;
  int32_t level;
};
// The first split divides the whole band at 11 kHz; the second divides each half.
constexpr Edge EDGES[] = {{BAND_SAMPLES, 1}, {2 * BAND_SAMPLES, 0}, {3 * BAND_SAMPLES, 1}};

}  // namespace

void build_image_tables(ImageTables* t) {
  float taps[QMF_TAPS];
  build_qmf_prototype(taps, QMF_TAPS);
  for (int32_t level = 0; level < 2; ++level) {
    // Each split runs at half the rate of the one before.
    const double rate = static_cast<double>(SAMPLE_RATE) / (1 << level);
    for (int32_t d = 0; d < IMAGE_LINES; ++d) {
      const double w = 2.0 * PI * (d + 0.5) * MODEL_LINE_HZ / rate;
      // Noise at the edge + w leaves the merge's high-pass at H(pi/2 - w) and
      // its image at the edge - w at H(pi/2 + w); the same the other way round.
      const double image = prototype_response(taps, 0.5 * PI + w);
      const double kept = prototype_response(taps, 0.5 * PI - w);
      t->gain[level][d] = static_cast<float>((image * image) / (kept * kept));
    }
  }
}

void limit_mirror_images(const ImageTables* t, float* threshold) {
  float original[MODEL_BINS];
  std::memcpy(original, threshold, sizeof original);
  for (const Edge& e : EDGES) {
    const float* gain = t->gain[e.level];
    for (int32_t d = 0; d < IMAGE_LINES; ++d) {
      const int32_t below = e.line - 1 - d;
      const int32_t above = e.line + d;
      threshold[below] = std::min(threshold[below], original[above] / gain[d]);
      threshold[above] = std::min(threshold[above], original[below] / gain[d]);
    }
  }
}

}  // namespace quartet
