// The process-wide kernel slots of the QMF filter bank and the magnitude search.
// They hold the generic kernels from load; install_kernels (platform) may
// replace them once per process, before any filter state exists.
#pragma once

#include <cstdint>

namespace quartet {

// count is 1024 or 512; line is the state's delay-line storage; taps has 48 entries.
using QmfSplitKernel = void (*)(const float* input, float* low_out, float* high_out,
                                int32_t count, float* line, const float* taps);
// The arrays are 32-bit words: float for every kernel, Q14 integers between the
// levels of the fixed-point merge (bit patterns carried in the float storage).
using QmfMergeKernel = void (*)(const float* low_in, const float* high_in, float* out,
                                int32_t count, float* line, const float* taps);
using MaxMagnitudeKernel = float (*)(const float* values, int32_t count);

extern QmfSplitKernel qmf_split_kernel;
extern QmfMergeKernel qmf_merge_kernel;
extern MaxMagnitudeKernel max_magnitude_kernel;

void qmf_split_generic(const float* input, float* low_out, float* high_out, int32_t count,
                       float* line, const float* taps);
void qmf_merge_generic(const float* low_in, const float* high_in, float* out, int32_t count,
                       float* line, const float* taps);
float max_magnitude(const float* values, int32_t count);

}  // namespace quartet
