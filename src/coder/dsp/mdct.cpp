// The transforms of the codec path: the generic four-lane forms, and the
// entries that go through the process's kernels.
#include <cstdint>

#include "dsp/dct4_vec4.h"
#include "dsp/mdct_fast.h"
#include "dsp/transform.h"
#include "kernel_table.h"

namespace quartet {

void imdct_band_generic(const float* spectrum, float* out, const float* window, int32_t reverse) {
  dct4_fast::imdct_band_fast<PortableVec4>(spectrum, out, window, reverse);
}

void mdct_band_generic(const float* block, float* out, const float* window, int32_t reverse) {
  dct4_fast::mdct_band_fast<PortableVec4>(block, out, window, reverse);
}

void imdct_band(const float* spectrum, float* out, const float* window, int32_t reverse) {
  kernels().imdct_band_kernel(spectrum, out, window, reverse);
}

void mdct_band(const float* block, float* out, const float* window, int32_t reverse) {
  kernels().mdct_band_kernel(block, out, window, reverse);
}

}  // namespace quartet
