// One band's overlap-add after the inverse transform: the generic form.
#include <cstdint>

#include "kernel_table.h"

namespace quartet {

namespace {
constexpr int32_t HALF = 256;
}

void overlap_band_generic(const float* x, const float* curve, float* signal, float* overlap) {
  const float* later = x + HALF;
  if (curve != nullptr) {
    const float* later_curve = curve + HALF;
    for (int32_t i = 0; i < HALF; ++i) {
      signal[i] = curve[i] * x[i] + overlap[i];
      overlap[i] = later[i] * later_curve[i];
    }
  } else {
    for (int32_t i = 0; i < HALF; ++i) {
      signal[i] = x[i] + overlap[i];
      overlap[i] = later[i];
    }
  }
}

}  // namespace quartet
