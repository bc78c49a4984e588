// The 256-line MDCT of each QMF band, its tables and windows.
#pragma once

#include <cstdint>

namespace quartet {

inline constexpr int32_t band_reversed[4] = {0, 1, 0, 1};

struct TransformState {
  float history[1024];  // 256 per band
  const float* window;  // the instance's shared window (512)
};

int32_t build_window(int32_t n, double exponent, float* window);
int32_t build_synthesis_window(int32_t n, double exponent, float* window);

// spectrum[256] -> out[512], windowed.
void imdct_band(const float* spectrum, float* out, const float* window, int32_t reverse);
// block[512] -> out[256].
void mdct_band(const float* block, float* out, const float* window, int32_t reverse);

int32_t create_inverse_transform_states(TransformState** states, int32_t channels);
int32_t create_forward_transform_states(TransformState** states, int32_t channels);
void free_transform_states(TransformState** states, int32_t channels);

}  // namespace quartet
