// The allocation's quantiser and its noise's energy eight lines at a time,
// the noise's partial sums in one register: the operations of the generic
// forms, in their order and unfused, so the bits are the same.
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

void quantise_limited_avx2(const float* normalised, int32_t width, float gain, float limit,
                           int32_t* out) {
  const __m256 g = _mm256_set1_ps(gain);
  const __m256 high = _mm256_set1_ps(limit);
  const __m256 low = _mm256_set1_ps(-limit);
  const __m256 rounder = _mm256_set1_ps(12582912.0f);  // 1.5 * 2^23
  for (int32_t i = 0; i < width; i += 8) {
    const __m256 v = _mm256_mul_ps(_mm256_loadu_ps(normalised + i), g);
    // As std::clamp: a NaN passes through both.
    const __m256 limited = _mm256_min_ps(high, _mm256_max_ps(low, v));
    const __m256 rounded = _mm256_sub_ps(_mm256_add_ps(limited, rounder), rounder);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_cvttps_epi32(rounded));
  }
}

}  // namespace quartet

#endif  // QUARTET_X86
