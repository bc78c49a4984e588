// The windowed 256-line MDCT and its inverse, step by step with double-precision
// product sums: the reference that the fast forms are held against.
#include <cstdint>

#include "dsp/dct4.h"
#include "support/reference_transforms.h"

namespace quartet {

namespace {

constexpr float FORWARD_SCALE = 0.0078125f;  // 1/128

// (x + i.y) times the table twiddle of entry k, rounded once per part.
void twiddle(double x, double y, const TransformTables& t, int32_t k, float* re, float* im) {
  const double c = t.cos_tab[k];
  const double s = t.msin_tab[k];
  *re = static_cast<float>(x * c - y * s);
  *im = static_cast<float>(x * s + y * c);
}

}  // namespace

void imdct_band_reference(const float* spectrum, float* out, const float* window, int32_t reverse) {
  const TransformTables& t = inverse_transform_tables();
  float x[DCT4_POINTS];
  // Only the value 1 turns the spectrum round; other values read it in rising order.
  for (int32_t k = 0; k < DCT4_POINTS; ++k) x[k] = reverse == 1 ? spectrum[255 - k] : spectrum[k];

  float re[DCT4_COMPLEX];
  float im[DCT4_COMPLEX];
  // Even lines go in rising, odd lines falling and negated: k = 0 pairs x[0] with x[2] in entry 0
  // and -x[255] with -x[253] in entry 64. Over the loop each of the 256 lines is used once.
  for (int32_t k = 0; k < 64; ++k) {
    twiddle(x[4 * k], x[4 * k + 2], t, k, &re[k], &im[k]);
    twiddle(-static_cast<double>(x[255 - 4 * k]), -static_cast<double>(x[253 - 4 * k]), t, 64 + k,
            &re[64 + k], &im[64 + k]);
  }

  float y[DCT4_POINTS];
  dct4_core_reference(re, im, y, t);

  // The 256 outputs unfold to 512 windowed samples: the upper half of y, then all of y backwards
  // and negated, then the lower half negated. Overlapping with neighbouring blocks is not done
  // here.
  for (int32_t n = 0; n < 128; ++n) out[n] = window[n] * y[128 + n];
  for (int32_t k = 0; k < 256; ++k) out[128 + k] = -window[128 + k] * y[255 - k];
  for (int32_t n = 0; n < 128; ++n) out[384 + n] = -window[384 + n] * y[n];
}

void mdct_band_reference(const float* block, float* out, const float* window, int32_t reverse) {
  const TransformTables& t = forward_transform_tables();
  float z[2 * DCT4_POINTS];
  for (int32_t n = 0; n < 2 * DCT4_POINTS; ++n) z[n] = block[n] * window[n];

  float u[DCT4_POINTS];
  // Folds 512 windowed samples to 256 values, already in the order that the inverse gets by its
  // indexing: even positions rising, then odd positions falling and negated. The middle loop
  // covers the end of the first run and the start of the second.
  for (int32_t k = 0; k < 64; ++k) u[k] = -z[384 + 2 * k] - z[383 - 2 * k];
  for (int32_t k = 0; k < 128; ++k) u[64 + k] = z[2 * k] - z[255 - 2 * k];
  for (int32_t k = 0; k < 64; ++k) u[192 + k] = z[511 - 2 * k] + z[256 + 2 * k];

  float re[DCT4_COMPLEX];
  float im[DCT4_COMPLEX];
  for (int32_t k = 0; k < DCT4_COMPLEX; ++k) twiddle(u[2 * k], u[2 * k + 1], t, k, &re[k], &im[k]);

  float y[DCT4_POINTS];
  dct4_core_reference(re, im, y, t);

  // The inverse applies no scale, so the factor for the round trip sits here alone.
  for (int32_t k = 0; k < DCT4_POINTS; ++k) {
    out[k] = (reverse == 1 ? y[255 - k] : y[k]) * FORWARD_SCALE;
  }
}

}  // namespace quartet
