// Quantisers of subband lines and tonal values.
#pragma once

#include <cstdint>

#include "channel_state.h"
#include "kernel_table.h"
#include "tables.h"

namespace quartet {

struct CodecConfig;

inline constexpr int32_t MAX_SF_INDEX = 63;  // the 6-bit field

// The scale-factor index of a magnitude, held to what the frame can carry.
// Larger magnitudes take index 63 and their quantised values are clipped.
inline int32_t bounded_scale_factor_index(float magnitude) {
  const int32_t index = scale_factor_index(magnitude);
  return index > MAX_SF_INDEX ? MAX_SF_INDEX : index;
}

// Scale-factor index of the largest magnitude of `count` lines.
inline int32_t lines_scale_factor_index(const float* lines, int32_t count) {
  return bounded_scale_factor_index(kernels().max_magnitude_kernel(lines, count));
}

// Quantises `width` normalised lines at word length wl (gain lowered by about
// one scale-factor step when attenuated) into out. Returns the subband's bits:
// 0 for word length 0, else its code words plus 6 for the scale factor.
int32_t quantise_subband(const CodecConfig* config, int32_t wl, int32_t attenuate, int32_t width,
                         const float* lines, int32_t* out);

// A tonal value: floor((max + 0.5) x / s + 0.5), limited to -max..max.
int32_t quantise_tonal_value(float x, float scale, int32_t max);

}  // namespace quartet
