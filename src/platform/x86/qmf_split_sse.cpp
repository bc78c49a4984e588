// QMF split step in four-lane single precision: eight outputs per step of
// sixteen new samples, the even/odd fold deferred to the end of each step.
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

constexpr int32_t CHAINS = 8;  // windows in flight, so that the additions overlap

// Window c starts at window[2c]; lane l of sums[c] adds taps[i] * window[2c + i]
// over the twelve offsets i = l (mod 4), in order of increasing i.
QUARTET_SSE2_FUNCTION inline void correlate_windows(const float* window, const SplitTaps& taps,
                                                    __m128* sums) {
  for (int32_t c = 0; c < CHAINS; ++c)
    sums[c] = _mm_mul_ps(taps.quad[0], _mm_loadu_ps(window + 2 * c));
  for (int32_t q = 1; q < 12; ++q) {
    for (int32_t c = 0; c < CHAINS; ++c) {
      sums[c] = _mm_add_ps(sums[c], _mm_mul_ps(taps.quad[q], _mm_loadu_ps(window + 2 * c + 4 * q)));
    }
  }
}

// From the sums of the windows of outputs k and k + 1:
// (low k, low k+1, high k, high k+1).
QUARTET_SSE2_FUNCTION inline __m128 split_pair(__m128 first, __m128 second) {
  const __m128 sign = _mm_setr_ps(1.0f, 1.0f, -1.0f, -1.0f);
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
  // Eight outputs per step, stored four at a time.
  for (int32_t k = 0; k < count / 2; k += CHAINS) {
    __m128 sums[CHAINS];
    correlate_windows(line + 2 * k, quads, sums);
    for (int32_t h = 0; h < CHAINS; h += 4) {
      const __m128 first = split_pair(sums[h], sums[h + 1]);
      const __m128 second = split_pair(sums[h + 2], sums[h + 3]);
      _mm_storeu_ps(low_out + k + h, _mm_movelh_ps(first, second));
      _mm_storeu_ps(high_out + k + h, _mm_movehl_ps(second, first));
    }
  }
}

}  // namespace quartet

#endif  // QUARTET_X86
