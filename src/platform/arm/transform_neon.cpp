// The transforms in four NEON lanes.
#include "platform/target.h"

#if QUARTET_ARM64

#include <cstdint>

#include "dsp/mdct_fast.h"
#include "platform/arm/neon_vec4.h"

namespace quartet {

// The template fixes the order of the steps; NeonVec4 only supplies the four-lane loads, stores,
// arithmetic and shuffles.
void imdct_band_neon(const float* spectrum, float* out, const float* window, int32_t reverse) {
  dct4_fast::imdct_band_fast<NeonVec4>(spectrum, out, window, reverse);
}

// Shares NeonVec4 with the inverse, so a lane change affects both.
void mdct_band_neon(const float* block, float* out, const float* window, int32_t reverse) {
  dct4_fast::mdct_band_fast<NeonVec4>(block, out, window, reverse);
}

}  // namespace quartet

#endif  // QUARTET_ARM64
