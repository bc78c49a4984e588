// The quantisation noise's energy with the eight partial sums in one
// register: the products and sums of the generic form, in its order and
// unfused, so the bits are the same.
// Built with AVX2 enabled: nothing here may be shared with other files.
#include "platform/target.h"

#if QUARTET_X86

#include <immintrin.h>

#include <cstdint>

namespace quartet {

float quantisation_noise_avx2(const float* x, const int32_t* q, int32_t width, float step) {
  const __m256 s = _mm256_set1_ps(step);
  __m256 sums = _mm256_setzero_ps();
  for (int32_t i = 0; i < width; i += 8) {
    const __m256 value =
        _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i)));
    const __m256 e = _mm256_sub_ps(_mm256_loadu_ps(x + i), _mm256_mul_ps(value, s));
    sums = _mm256_add_ps(sums, _mm256_mul_ps(e, e));
  }
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, sums);
  float noise = 0.0f;
  for (float v : lanes) noise += v;
  return noise;
}

}  // namespace quartet

#endif  // QUARTET_X86
