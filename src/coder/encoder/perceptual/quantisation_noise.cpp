// The generic form of the quantisation noise's energy, the allocation's
// measure of every state it tries.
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

}  // namespace quartet
