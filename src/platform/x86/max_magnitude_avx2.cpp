// The largest magnitude of a run of values, eight lanes at a time: the
// sign-cleared bit patterns compared as integers, as the generic form does.
// Built with AVX2 enabled: nothing here may be shared with other files.
#include "platform/target.h"

#if QUARTET_X86

#include <immintrin.h>

#include <cstdint>

#include "platform/magnitude_tail.h"

namespace quartet {

float max_magnitude_avx2(const float* values, int32_t count) {
  const __m256i magnitude_bits = _mm256_set1_epi32(0x7FFFFFFF);
  __m256i best = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
    best = _mm256_max_epi32(best, _mm256_and_si256(v, magnitude_bits));
  }
  __m128i half = _mm_max_epi32(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1));
  half = _mm_max_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
  half = _mm_max_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
  return with_generic_tail(_mm_cvtsi128_si32(half), values, i, count);
}

}  // namespace quartet

#endif  // QUARTET_X86
