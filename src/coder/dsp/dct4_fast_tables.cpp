// The per-stage twiddle rows of the four-lane FFT, taken from the transform
// tables so that both forms use the same values.
#include <cstdint>

#include "dsp/dct4_fast.h"

namespace quartet {

namespace {

Dct4StageTwiddles make_stage_twiddles() {
  const TransformTables& t = inverse_transform_tables();
  Dct4StageTwiddles tw{};
  for (int32_t half = 4; half < DCT4_COMPLEX; half *= 2) {
    const int32_t step = 64 / half;
    for (int32_t j = 0; j < half; ++j) {
      tw.cos_tab[half - 4 + j] = t.fft_cos[j * step];
      tw.msin_tab[half - 4 + j] = t.fft_msin[j * step];
    }
  }
  return tw;
}

}  // namespace

const Dct4StageTwiddles& dct4_stage_twiddles() {
  static const Dct4StageTwiddles twiddles = make_stage_twiddles();
  return twiddles;
}

}  // namespace quartet
