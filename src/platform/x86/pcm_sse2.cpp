// Float to 16-bit PCM four samples at a time; the generic form finishes the
// samples that do not fill a step.
#include "platform/target.h"

#if QUARTET_X86

#include <emmintrin.h>

#include <cstdint>

#include "kernel_table.h"

namespace quartet {

namespace {

// Four samples: limited, rounded by the processor's default mode (nearest,
// ties to even), as 32-bit integers. A NaN lane takes the lower limit, as in
// the generic form.
QUARTET_SSE2_FUNCTION inline __m128i round_four(const float* x) {
  const __m128 limited =
      _mm_min_ps(_mm_max_ps(_mm_loadu_ps(x), _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  return _mm_cvtps_epi32(limited);
}

QUARTET_SSE2_FUNCTION int32_t convert_stereo(const float* left, const float* right, int16_t* pcm,
                                             int32_t count) {
  int32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m128i l = round_four(left + j);
    const __m128i r = round_four(right + j);
    const __m128i pairs_low = _mm_unpacklo_epi32(l, r);
    const __m128i pairs_high = _mm_unpackhi_epi32(l, r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + 2 * j),
                     _mm_packs_epi32(pairs_low, pairs_high));
  }
  return j;
}

QUARTET_SSE2_FUNCTION int32_t convert_mono(const float* in, int16_t* pcm, int32_t count) {
  int32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + j),
                     _mm_packs_epi32(round_four(in + j), round_four(in + j + 4)));
  }
  return j;
}

}  // namespace

QUARTET_SSE2_FUNCTION void float_to_pcm_sse2(const float* const* buffers, int16_t* pcm,
                                             int32_t count, int32_t channels) {
  int32_t done = 0;
  if (channels == 2) done = convert_stereo(buffers[0], buffers[1], pcm, count);
  if (channels == 1) done = convert_mono(buffers[0], pcm, count);
  float_to_pcm_tail(buffers, pcm, done, count, channels);
}

}  // namespace quartet

#endif  // QUARTET_X86
