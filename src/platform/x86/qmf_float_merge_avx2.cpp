// The floating-point QMF merge step in four double-precision lanes, each lane
// one output of qmf_merge_generic: the same products added in the same order.
// Each product of two floats is exact in double precision, so the fused
// multiply-add rounds once where the generic form rounds its sum once: the
// results are its bits. The line keeps the generic form's history.
// Built with AVX2 enabled: nothing here may be shared with other files.
#include "platform/target.h"

#if QUARTET_X86

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace quartet {

namespace {

constexpr int32_t HISTORY_PAIRS = 23;  // (sum, difference) pairs kept from the last call
constexpr int32_t MAX_HALF = 512;
constexpr int32_t TAP_PAIRS = 24;
// Accumulators of each line, four outputs each: with both lines, eight
// independent sums hide the multiply-add's latency.
constexpr int32_t BLOCKS = 4;
constexpr int32_t STEP = 4 * BLOCKS;  // outputs of each line per step

// The line's sums and differences apart, widened to double (exactly).
struct WideLines {
  double sum[HISTORY_PAIRS + MAX_HALF];
  double difference[HISTORY_PAIRS + MAX_HALF];
};

void fill_lines(const float* low_in, const float* high_in, int32_t half, float* line,
                WideLines& wide) {
  for (int32_t i = 0; i < HISTORY_PAIRS; ++i) {
    wide.sum[i] = line[2 * i];
    wide.difference[i] = line[2 * i + 1];
  }
  for (int32_t k = 0; k < half; k += 8) {
    const __m256 low = _mm256_loadu_ps(low_in + k);
    const __m256 high = _mm256_loadu_ps(high_in + k);
    const __m256 sum = _mm256_add_ps(low, high);
    const __m256 difference = _mm256_sub_ps(low, high);
    const __m256 first = _mm256_unpacklo_ps(sum, difference);   // pairs 0, 1 | 4, 5
    const __m256 second = _mm256_unpackhi_ps(sum, difference);  // pairs 2, 3 | 6, 7
    float* pairs = line + 2 * HISTORY_PAIRS + 2 * k;
    _mm256_storeu_ps(pairs, _mm256_permute2f128_ps(first, second, 0x20));
    _mm256_storeu_ps(pairs + 8, _mm256_permute2f128_ps(first, second, 0x31));
    double* sums = wide.sum + HISTORY_PAIRS + k;
    double* differences = wide.difference + HISTORY_PAIRS + k;
    _mm256_storeu_pd(sums, _mm256_cvtps_pd(_mm256_castps256_ps128(sum)));
    _mm256_storeu_pd(sums + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(sum, 1)));
    _mm256_storeu_pd(differences, _mm256_cvtps_pd(_mm256_castps256_ps128(difference)));
    _mm256_storeu_pd(differences + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(difference, 1)));
  }
}

// out[2k] from the differences with the odd taps, out[2k + 1] from the sums
// with the even taps, for STEP values of k from `first`.
void filter_step(const WideLines& wide, const double* taps, int32_t first, float* out) {
  __m256d even[BLOCKS];
  __m256d odd[BLOCKS];
  for (int32_t b = 0; b < BLOCKS; ++b) even[b] = odd[b] = _mm256_setzero_pd();
#pragma GCC unroll 24
  for (int32_t j = 0; j < TAP_PAIRS; ++j) {
    const __m256d even_tap = _mm256_broadcast_sd(taps + 2 * j + 1);
    const __m256d odd_tap = _mm256_broadcast_sd(taps + 2 * j);
    const double* differences = wide.difference + first + j;
    const double* sums = wide.sum + first + j;
#pragma GCC unroll 4
    for (int32_t b = 0; b < BLOCKS; ++b) {
      even[b] = _mm256_fmadd_pd(even_tap, _mm256_loadu_pd(differences + 4 * b), even[b]);
      odd[b] = _mm256_fmadd_pd(odd_tap, _mm256_loadu_pd(sums + 4 * b), odd[b]);
    }
  }
  for (int32_t b = 0; b < BLOCKS; ++b) {
    const __m128 e = _mm256_cvtpd_ps(even[b]);
    const __m128 o = _mm256_cvtpd_ps(odd[b]);
    _mm256_storeu_ps(out + 2 * (first + 4 * b),
                     _mm256_set_m128(_mm_unpackhi_ps(e, o), _mm_unpacklo_ps(e, o)));
  }
}

}  // namespace

void qmf_float_merge_avx2(const float* low_in, const float* high_in, float* out, int32_t count,
                          float* line, const float* taps) {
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
