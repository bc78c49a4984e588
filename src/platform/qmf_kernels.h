// The processor-specific members of the QMF kernel families. Each takes the
// arguments of its entry in the kernel table (kernel_table.h) and keeps its
// history in the line storage it is given; count is 1024 or 512.
#pragma once

#include <cstdint>

#include "platform/target.h"

namespace quartet {

// Ordered for processors of family 5; same double-precision arithmetic as the
// generic steps, so they build and run everywhere.
void qmf_split_family5(const float* input, float* low_out, float* high_out, int32_t count,
                       float* line, const float* taps);
void qmf_merge_family5(const float* low_in, const float* high_in, float* out, int32_t count,
                       float* line, const float* taps);

#if QUARTET_X86
// Four-lane single precision; count must be a multiple of 16.
void qmf_split_sse(const float* input, float* low_out, float* high_out, int32_t count, float* line,
                   const float* taps);
// 16-bit lines and taps with 32-bit sums; ignores taps. With count 512 the
// outputs are Q14 integers (bit patterns in the float words), which the call
// with count 1024 reads back and turns into floats.
void qmf_merge_fixed16(const float* low_in, const float* high_in, float* out, int32_t count,
                       float* line, const float* taps);
#endif

#if QUARTET_ARM64
// The fixed-point merge in NEON: the numbers of qmf_merge_fixed16.
void qmf_merge_fixed16_neon(const float* low_in, const float* high_in, float* out, int32_t count,
                            float* line, const float* taps);
#endif

}  // namespace quartet
