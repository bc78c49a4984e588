// The 256-point DCT-IV core of the reference transforms, with double-precision
// product sums; the fast forms are in dsp/dct4_fast.h.
#pragma once

#include "dsp/transform.h"

namespace quartet {

inline constexpr int32_t DCT4_POINTS = 256;
inline constexpr int32_t DCT4_COMPLEX = 128;

// re/im: the 128 pre-twiddled complex values, overwritten by the FFT;
// y: the 256 unscaled DCT-IV outputs.
void dct4_core_reference(float* re, float* im, float* y, const TransformTables& tables);

}  // namespace quartet
