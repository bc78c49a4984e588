// DCT-IV of 256 points: a 128-point complex FFT between the callers'
// pre-twiddle and the post-rotation below. Products are summed in double and
// rounded once when stored.
#include <cstdint>
#include <utility>

#include "dsp/dct4.h"
#include "support/reference_transforms.h"

namespace quartet {

namespace {

// Relies on bitrev_tab being its own inverse, so that the swaps form pairs. With k = 1 and r = 64
// the values change places and 64 is marked; at k = 64 the pair is skipped, since a second swap
// would undo the first.
void bit_reverse_permute(float* re, float* im, const int32_t* bitrev_tab) {
  bool touched[DCT4_COMPLEX] = {};
  for (int32_t k = 0; k < DCT4_COMPLEX; ++k) {
    if (touched[k]) continue;
    const int32_t r = bitrev_tab[k];
    std::swap(re[k], re[r]);
    std::swap(im[k], im[r]);
    touched[r] = true;
  }
}

void radix2_stages(float* re, float* im, const float* fft_cos, const float* fft_msin) {
  for (int32_t half_span = 1; half_span < DCT4_COMPLEX; half_span *= 2) {
    // The twiddle tables hold 64 entries, half a circle. Span 1 uses entry 0 alone, span 2 entries
    // 0 and 32, span 64 each entry once, so j * step stays below 64.
    const int32_t step = 64 / half_span;
    for (int32_t g = 0; g < DCT4_COMPLEX; g += 2 * half_span) {
      for (int32_t j = 0; j < half_span; ++j) {
        const double wr = fft_cos[j * step];
        const double wi = fft_msin[j * step];
        const int32_t a = g + j;
        const int32_t b = a + half_span;
        const double tr = wr * re[b] - wi * im[b];
        const double ti = wr * im[b] + wi * re[b];
        // Both outputs need the old value at a, so it is copied before re[a] and im[a] are
        // overwritten.
        const double ar = re[a];
        const double ai = im[a];
        re[a] = static_cast<float>(ar + tr);
        im[a] = static_cast<float>(ai + ti);
        re[b] = static_cast<float>(ar - tr);
        im[b] = static_cast<float>(ai - ti);
      }
    }
  }
}

// Each pass reads the mirrored bins m and 127 - m and writes y[m] and y[255 - m]: m = 0 gives y[0]
// and y[255]. The 128 passes thus fill all 256 outputs.
void post_rotate(const float* re, const float* im, float* y, const TransformTables& t) {
  for (int32_t m = 0; m < DCT4_COMPLEX; ++m) {
    const double a = t.post_a[m];
    const double b = t.post_b[m];
    const double c = t.post_c[m];
    const double d = t.post_d[m];
    const double re_m = re[m];
    const double re_r = re[127 - m];
    const double im_m = im[m];
    const double im_r = im[127 - m];
    y[m] = static_cast<float>(a * re_m + b * re_r + c * im_m + d * im_r);
    y[255 - m] = static_cast<float>(c * re_m - d * re_r - a * im_m + b * im_r);
  }
}

}  // namespace

void dct4_core_reference(float* re, float* im, float* y, const TransformTables& tables) {
  bit_reverse_permute(re, im, tables.bitrev_tab);
  radix2_stages(re, im, tables.fft_cos, tables.fft_msin);
  post_rotate(re, im, y, tables);
}

}  // namespace quartet
