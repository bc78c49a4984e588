// The generic forms of the allocation's inner loops: the quantiser of every
// state it tries and the energy of its noise.
#include <algorithm>
#include <cstdint>

#include "kernel_table.h"

namespace quartet {

float quantisation_noise_generic(const float* x, const int32_t* q, int32_t width, float step) {
  // Partial sums side by side vectorise.
  constexpr int32_t CHUNK = 8;
  float sums[CHUNK] = {};
  for (int32_t i = 0; i < width; i += CHUNK) {
    for (int32_t k = 0; k < CHUNK; ++k) {
      const float e = x[i + k] - static_cast<float>(q[i + k]) * step;
      sums[k] += e * e;
    }
  }
  float noise = 0.0f;
  for (float v : sums) noise += v;
  return noise;
}

void quantise_limited_generic(const float* normalised, int32_t width, float gain, float limit,
                              int32_t* out) {
  // Its sums with small floats have unit steps.
  constexpr float ROUNDER = 12582912.0f;  // 1.5 * 2^23
  constexpr int32_t CHUNK = 8;
  for (int32_t i = 0; i < width; i += CHUNK) {
    for (int32_t k = 0; k < CHUNK; ++k) {
      const float v = std::clamp(normalised[i + k] * gain, -limit, limit);
      out[i + k] = static_cast<int32_t>((v + ROUNDER) - ROUNDER);
    }
  }
}

}  // namespace quartet
