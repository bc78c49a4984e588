// One band's overlap-add after the inverse transform: the generic form.
#include <cstdint>

#include "kernel_table.h"
#include "result.h"

namespace quartet {

// Adds the tail the previous call left in overlap to the first half of x, then stores the second
// half there for the next call. A null curve means unity gain for both halves.
void overlap_band_generic(const float* x, const float* curve, float* signal, float* overlap) {
  const float* later = x + BAND_SAMPLES;
  if (curve != nullptr) {
    const float* later_curve = curve + BAND_SAMPLES;
    for (int32_t i = 0; i < BAND_SAMPLES; ++i) {
      signal[i] = curve[i] * x[i] + overlap[i];
      overlap[i] = later[i] * later_curve[i];
    }
  } else {
    for (int32_t i = 0; i < BAND_SAMPLES; ++i) {
      signal[i] = x[i] + overlap[i];
      overlap[i] = later[i];
    }
  }
}

}  // namespace quartet
