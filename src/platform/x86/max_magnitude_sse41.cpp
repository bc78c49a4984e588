// The largest magnitude of a run of values, four lanes at a time: the
// sign-cleared bit patterns compared as integers, as the generic form does.
// Built with SSE4.1 enabled: nothing here may be shared with other files.
#include "platform/target.h"

#if QUARTET_X86

#include <smmintrin.h>

#include <cstdint>

#include "platform/magnitude_tail.h"

namespace quartet {

float max_magnitude_sse41(const float* values, int32_t count) {
  const __m128i magnitude_bits = _mm_set1_epi32(0x7FFFFFFF);
  __m128i best = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
    best = _mm_max_epi32(best, _mm_and_si128(v, magnitude_bits));
  }
  best = _mm_max_epi32(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
  best = _mm_max_epi32(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
  return with_generic_tail(_mm_cvtsi128_si32(best), values, i, count);
}

}  // namespace quartet

#endif  // QUARTET_X86
