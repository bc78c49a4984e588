// QMF split step in four-lane single precision: two output pairs per step of
// four new samples, the even/odd fold deferred to the end of each step.
#include "platform/target.h"

#if QUARTET_X86

#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

#include "platform/qmf_kernels.h"

namespace quartet {

namespace {

struct SplitTaps {
  __m128 quad[12];  // taps[4q .. 4q + 3]
};

// Lane l sums taps[i] * window[i] over the twelve offsets i = l (mod 4).
QUARTET_SSE2_FUNCTION inline __m128 correlate(const float* window, const SplitTaps& taps) {
  __m128 sum = _mm_mul_ps(taps.quad[0], _mm_loadu_ps(window));
  for (int32_t q = 1; q < 12; ++q) {
    sum = _mm_add_ps(sum, _mm_mul_ps(taps.quad[q], _mm_loadu_ps(window + 4 * q)));
  }
  return sum;
}

// Outputs k and k + 1, whose windows start at line[2k] and line[2k + 2]:
// (low k, low k+1, high k, high k+1).
QUARTET_SSE2_FUNCTION inline __m128 split_pair(const float* window, const SplitTaps& taps) {
  const __m128 sign = _mm_setr_ps(1.0f, 1.0f, -1.0f, -1.0f);
  const __m128 first = correlate(window, taps);
  const __m128 second = correlate(window + 2, taps);
  // (even k, odd k, even k+1, odd k+1): lanes 0 + 2 and 1 + 3 of each.
  const __m128 folded = _mm_add_ps(_mm_movelh_ps(first, second), _mm_movehl_ps(second, first));
  const __m128 even = _mm_shuffle_ps(folded, folded, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 odd = _mm_shuffle_ps(folded, folded, _MM_SHUFFLE(3, 1, 3, 1));
  // Odd offsets from the oldest sample are the even distances from the newest.
  return _mm_add_ps(odd, _mm_mul_ps(even, sign));
}

}  // namespace

QUARTET_SSE2_FUNCTION void qmf_split_sse(const float* input, float* low_out, float* high_out,
                                         int32_t count, float* line, const float* taps) {
  std::memmove(line, line + count, 47 * sizeof(float));
  std::memcpy(line + 47, input, static_cast<std::size_t>(count) * sizeof(float));
  SplitTaps quads;
  for (int32_t q = 0; q < 12; ++q) quads.quad[q] = _mm_loadu_ps(taps + 4 * q);
  // Two steps of four samples at a time, so that each store fills four outputs.
  for (int32_t k = 0; k < count / 2; k += 4) {
    const __m128 first = split_pair(line + 2 * k, quads);
    const __m128 second = split_pair(line + 2 * k + 4, quads);
    _mm_storeu_ps(low_out + k, _mm_movelh_ps(first, second));
    _mm_storeu_ps(high_out + k, _mm_movehl_ps(second, first));
  }
}

}  // namespace quartet

#endif  // QUARTET_X86
