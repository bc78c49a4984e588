// One band's overlap-add eight samples at a time: the products and sums of
// the generic form, unfused, so the bits are the same.
// Built with AVX2 enabled: nothing here may be shared with other files.
#include "platform/target.h"

#if QUARTET_X86

#include <immintrin.h>

#include <cstdint>

#include "result.h"  // constants only

namespace quartet {

void overlap_band_avx2(const float* x, const float* curve, float* signal, float* overlap) {
  const float* later = x + BAND_SAMPLES;
  if (curve != nullptr) {
    const float* later_curve = curve + BAND_SAMPLES;
    for (int32_t i = 0; i < BAND_SAMPLES; i += 8) {
      const __m256 shaped = _mm256_mul_ps(_mm256_loadu_ps(curve + i), _mm256_loadu_ps(x + i));
      _mm256_storeu_ps(signal + i, _mm256_add_ps(shaped, _mm256_loadu_ps(overlap + i)));
      _mm256_storeu_ps(overlap + i,
                       _mm256_mul_ps(_mm256_loadu_ps(later + i), _mm256_loadu_ps(later_curve + i)));
    }
  } else {
    for (int32_t i = 0; i < BAND_SAMPLES; i += 8) {
      _mm256_storeu_ps(signal + i,
                       _mm256_add_ps(_mm256_loadu_ps(x + i), _mm256_loadu_ps(overlap + i)));
      _mm256_storeu_ps(overlap + i, _mm256_loadu_ps(later + i));
    }
  }
}

}  // namespace quartet

#endif  // QUARTET_X86
