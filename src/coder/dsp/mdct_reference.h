// The reference forms of the 256-line transforms (same contracts as
// imdct_band and mdct_band in dsp/transform.h).
#pragma once

#include <cstdint>

namespace quartet {

void imdct_band_reference(const float* spectrum, float* out, const float* window, int32_t reverse);
void mdct_band_reference(const float* block, float* out, const float* window, int32_t reverse);

}  // namespace quartet
