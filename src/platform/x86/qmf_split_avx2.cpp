// QMF split step in eight lanes, bit for bit the four-lane step of
// qmf_split_sse.cpp: one eight-float load holds quad q of window c in its low
// half and quad q of window c + 2 in its high half, so each lane sums the same
// products in the same order. Sixteen outputs per step of 32 new samples.
// Built with AVX2 enabled: nothing here may be shared with other files.
#include "platform/target.h"

#if QUARTET_X86

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace quartet {

namespace {

struct SplitTaps {
  __m256 quad[12];  // taps[4q .. 4q + 3] in both halves
};

// The windows of a step as (c | c + 2) for c = 0, 1, 4, 5, 8, 9, 12, 13.
constexpr int32_t CHAINS = 8;
constexpr int32_t STEP = 16;  // outputs

constexpr int32_t first_window(int32_t chain) { return 4 * (chain / 2) + chain % 2; }
constexpr int32_t LAST_OFFSET = 2 * first_window(CHAINS - 1) + 44;

// Keeps the compiler from regrouping the sums, which costs it registers.
inline void keep_in_register(__m256& value) { __asm__("" : "+x"(value)); }

// Each eight samples are loaded once and go to every window that takes them,
// each window still adding its products in increasing order of q.
inline void correlate_windows(const float* window, const SplitTaps& taps, __m256* sums) {
#pragma GCC unroll 36
  for (int32_t offset = 0; offset <= LAST_OFFSET; offset += 2) {
    const __m256 samples = _mm256_loadu_ps(window + offset);
#pragma GCC unroll 8
    for (int32_t c = 0; c < CHAINS; ++c) {
      const int32_t from_start = offset - 2 * first_window(c);
      if (from_start < 0 || from_start % 4 != 0 || from_start / 4 >= 12) continue;
      const __m256 product = _mm256_mul_ps(taps.quad[from_start / 4], samples);
      sums[c] = from_start == 0 ? product : _mm256_add_ps(sums[c], product);
      keep_in_register(sums[c]);
    }
  }
}

// From the sums of windows (c | c + 2) and (c + 1 | c + 3):
// (low c, low c+1, high c, high c+1 | the same for c + 2, c + 3).
inline __m256 split_pairs(__m256 first, __m256 second) {
  const __m256 sign = _mm256_setr_ps(1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f);
  const __m256 folded = _mm256_add_ps(
      _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(first), _mm256_castps_pd(second))),
      _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(first), _mm256_castps_pd(second))));
  const __m256 even = _mm256_shuffle_ps(folded, folded, _MM_SHUFFLE(2, 0, 2, 0));
  const __m256 odd = _mm256_shuffle_ps(folded, folded, _MM_SHUFFLE(3, 1, 3, 1));
  return _mm256_add_ps(odd, _mm256_mul_ps(even, sign));
}

// Eight outputs from the pairs of windows c..c+3 and c+4..c+7.
inline void store_eight(__m256 first, __m256 second, float* low_out, float* high_out) {
  const __m256d a = _mm256_castps_pd(first);
  const __m256d b = _mm256_castps_pd(second);
  constexpr int ORDER = _MM_SHUFFLE(3, 1, 2, 0);
  _mm256_storeu_pd(reinterpret_cast<double*>(low_out),
                   _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), ORDER));
  _mm256_storeu_pd(reinterpret_cast<double*>(high_out),
                   _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), ORDER));
}

}  // namespace

void qmf_split_avx2(const float* input, float* low_out, float* high_out, int32_t count, float* line,
                    const float* taps) {
  std::memmove(line, line + count, 47 * sizeof(float));
  std::memcpy(line + 47, input, static_cast<std::size_t>(count) * sizeof(float));
  SplitTaps quads;
  for (int32_t q = 0; q < 12; ++q)
    quads.quad[q] = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(taps + 4 * q));
  for (int32_t k = 0; k < count / 2; k += STEP) {
    __m256 sums[CHAINS];
    correlate_windows(line + 2 * k, quads, sums);
#pragma GCC unroll 2
    for (int32_t h = 0; h < CHAINS; h += 4) {
      const __m256 first = split_pairs(sums[h], sums[h + 1]);
      const __m256 second = split_pairs(sums[h + 2], sums[h + 3]);
      store_eight(first, second, low_out + k + 2 * h, high_out + k + 2 * h);
    }
  }
}

}  // namespace quartet

#endif  // QUARTET_X86
