// The floating-point QMF merge step in two double-precision lanes, each lane
// one output of qmf_merge_generic: the same products (exact in double
// precision) added in the same order, so the results are its bits. The line
// keeps the generic form's history.
#include "platform/target.h"

#if QUARTET_X86

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace quartet {

namespace {

constexpr int32_t HISTORY_PAIRS = 23;  // (sum, difference) pairs kept from the last call
constexpr int32_t MAX_HALF = 512;
constexpr int32_t TAP_PAIRS = 24;
constexpr int32_t BLOCKS = 4;         // accumulators of each line, two outputs each
constexpr int32_t STEP = 2 * BLOCKS;  // outputs of each line per step

// The line's sums and differences apart, widened to double (exactly).
struct WideLines {
  double sum[HISTORY_PAIRS + MAX_HALF];
  double difference[HISTORY_PAIRS + MAX_HALF];
};

QUARTET_SSE2_FUNCTION void fill_lines(const float* low_in, const float* high_in, int32_t half,
                                      float* line, WideLines& wide) {
  for (int32_t i = 0; i < HISTORY_PAIRS; ++i) {
    wide.sum[i] = line[2 * i];
    wide.difference[i] = line[2 * i + 1];
  }
  for (int32_t k = 0; k < half; k += 4) {
    const __m128 low = _mm_loadu_ps(low_in + k);
    const __m128 high = _mm_loadu_ps(high_in + k);
    const __m128 sum = _mm_add_ps(low, high);
    const __m128 difference = _mm_sub_ps(low, high);
    float* pairs = line + 2 * HISTORY_PAIRS + 2 * k;
    _mm_storeu_ps(pairs, _mm_unpacklo_ps(sum, difference));
    _mm_storeu_ps(pairs + 4, _mm_unpackhi_ps(sum, difference));
    double* sums = wide.sum + HISTORY_PAIRS + k;
    double* differences = wide.difference + HISTORY_PAIRS + k;
    _mm_storeu_pd(sums, _mm_cvtps_pd(sum));
    _mm_storeu_pd(sums + 2, _mm_cvtps_pd(_mm_movehl_ps(sum, sum)));
    _mm_storeu_pd(differences, _mm_cvtps_pd(difference));
    _mm_storeu_pd(differences + 2, _mm_cvtps_pd(_mm_movehl_ps(difference, difference)));
  }
}

// out[2k] from the differences with the odd taps, out[2k + 1] from the sums
// with the even taps, for STEP values of k from `first`.
QUARTET_SSE2_FUNCTION void filter_step(const WideLines& wide, const double* taps, int32_t first,
                                       float* out) {
  __m128d even[BLOCKS];
  __m128d odd[BLOCKS];
  for (int32_t b = 0; b < BLOCKS; ++b) even[b] = odd[b] = _mm_setzero_pd();
#pragma GCC unroll 24
  for (int32_t j = 0; j < TAP_PAIRS; ++j) {
    const __m128d even_tap = _mm_set1_pd(taps[2 * j + 1]);
    const __m128d odd_tap = _mm_set1_pd(taps[2 * j]);
    const double* differences = wide.difference + first + j;
    const double* sums = wide.sum + first + j;
#pragma GCC unroll 4
    for (int32_t b = 0; b < BLOCKS; ++b) {
      even[b] = _mm_add_pd(even[b], _mm_mul_pd(even_tap, _mm_loadu_pd(differences + 2 * b)));
      odd[b] = _mm_add_pd(odd[b], _mm_mul_pd(odd_tap, _mm_loadu_pd(sums + 2 * b)));
    }
  }
  for (int32_t b = 0; b < BLOCKS; ++b) {
    const __m128 interleaved = _mm_unpacklo_ps(_mm_cvtpd_ps(even[b]), _mm_cvtpd_ps(odd[b]));
    _mm_storeu_ps(out + 2 * (first + 2 * b), interleaved);
  }
}

}  // namespace

QUARTET_SSE2_FUNCTION void qmf_float_merge_sse2(const float* low_in, const float* high_in,
                                                float* out, int32_t count, float* line,
                                                const float* taps) {
  std::memmove(line, line + count, 2 * HISTORY_PAIRS * sizeof(float));
  const int32_t half = count / 2;
  WideLines wide;
  fill_lines(low_in, high_in, half, line, wide);
  double wide_taps[2 * TAP_PAIRS];
  for (int32_t i = 0; i < 2 * TAP_PAIRS; ++i) wide_taps[i] = taps[i];
  for (int32_t k = 0; k < half; k += STEP) filter_step(wide, wide_taps, k, out);
}

}  // namespace quartet

#endif  // QUARTET_X86
