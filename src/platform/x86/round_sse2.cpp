// The quantiser's rounding four products at a time; a step with a product
// beyond the integer range (or NaN) and the last few go to the generic form.
#include "platform/target.h"

#if QUARTET_X86

#include <emmintrin.h>

#include <cstdint>

#include "kernel_table.h"

namespace quartet {

QUARTET_SSE2_FUNCTION void round_products_sse2(const float* lines, float gain, int32_t width,
                                               int32_t* out) {
  int32_t i = 0;
  const __m128 g = _mm_set1_ps(gain);
  const __m128i out_of_range = _mm_set1_epi32(INT32_MIN);
  for (; i + 4 <= width; i += 4) {
    const __m128i q = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(lines + i), g));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(q, out_of_range)) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), q);
  }
  if (i < width) round_products_generic(lines + i, gain, width - i, out + i);
}

}  // namespace quartet

#endif  // QUARTET_X86
