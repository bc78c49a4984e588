// Float to 16-bit PCM eight samples at a time, with the limits, rounding and
// NaN handling of the four-lane form; the generic form finishes the samples
// that do not fill a step.
// Built with AVX2 enabled: nothing here may be shared with other files.
#include "platform/target.h"

#if QUARTET_X86

#include <immintrin.h>

#include <cstdint>

#include "kernel_table.h"

namespace quartet {

namespace {

// A NaN lane takes the lower limit: the maximum returns its second operand.
inline __m256i round_eight(const float* x) {
  const __m256 limited = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(x), _mm256_set1_ps(-32768.0f)),
                                       _mm256_set1_ps(32767.0f));
  return _mm256_cvtps_epi32(limited);
}

int32_t convert_stereo(const float* left, const float* right, int16_t* pcm, int32_t count) {
  int32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    const __m256i l = round_eight(left + j);
    const __m256i r = round_eight(right + j);
    // Per half: pairs of samples 0, 1 | 2, 3 (and 4, 5 | 6, 7), packed in order.
    const __m256i packed =
        _mm256_packs_epi32(_mm256_unpacklo_epi32(l, r), _mm256_unpackhi_epi32(l, r));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pcm + 2 * j), packed);
  }
  return j;
}

int32_t convert_mono(const float* in, int16_t* pcm, int32_t count) {
  int32_t j = 0;
  for (; j + 16 <= count; j += 16) {
    const __m256i packed = _mm256_packs_epi32(round_eight(in + j), round_eight(in + j + 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pcm + j),
                        _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  return j;
}

}  // namespace

void float_to_pcm_avx2(const float* const* buffers, int16_t* pcm, int32_t count, int32_t channels) {
  int32_t done = 0;
  if (channels == 2) done = convert_stereo(buffers[0], buffers[1], pcm, count);
  if (channels == 1) done = convert_mono(buffers[0], pcm, count);
  float_to_pcm_tail(buffers, pcm, done, count, channels);
}

}  // namespace quartet

#endif  // QUARTET_X86
