// The transforms of the codec path: the four-lane forms.
#include <cstdint>

#include "dsp/dct4_vec4.h"
#include "dsp/mdct_fast.h"
#include "dsp/transform.h"

namespace quartet {

void imdct_band(const float* spectrum, float* out, const float* window, int32_t reverse) {
  dct4_fast::imdct_band_fast<NativeVec4>(spectrum, out, window, reverse);
}

void mdct_band(const float* block, float* out, const float* window, int32_t reverse) {
  dct4_fast::mdct_band_fast<NativeVec4>(block, out, window, reverse);
}

}  // namespace quartet
