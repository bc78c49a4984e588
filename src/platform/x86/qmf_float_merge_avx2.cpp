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
constexpr int32_t STEP = 16;  // outputs of each line per step
// Entries of each widened line, in whole 4 x 4 blocks.
constexpr int32_t WIDE = (HISTORY_PAIRS + MAX_HALF + 15) / 16 * 16;
constexpr int32_t QUADS = WIDE / 4;

// The line's sums and differences apart, widened to double (exactly), each
// in four phases: phase m, quad q holds entry 4q + m. Four outputs four apart
// then need four consecutive entries of one phase at every tap, and the same
// four serve the next output up at the next tap: each is loaded once.
struct PhasedLines {
  alignas(32) double sum[4][QUADS];
  alignas(32) double difference[4][QUADS];
};

// Entries 4q .. 4q + 15 of a widened line into quads q .. q + 3 of its phases.
void put_phases(const double* entries, double (*phases)[QUADS], int32_t q) {
  const __m256d r0 = _mm256_load_pd(entries);
  const __m256d r1 = _mm256_load_pd(entries + 4);
  const __m256d r2 = _mm256_load_pd(entries + 8);
  const __m256d r3 = _mm256_load_pd(entries + 12);
  const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
  const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
  const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
  const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
  _mm256_store_pd(phases[0] + q, _mm256_permute2f128_pd(t0, t2, 0x20));
  _mm256_store_pd(phases[1] + q, _mm256_permute2f128_pd(t1, t3, 0x20));
  _mm256_store_pd(phases[2] + q, _mm256_permute2f128_pd(t0, t2, 0x31));
  _mm256_store_pd(phases[3] + q, _mm256_permute2f128_pd(t1, t3, 0x31));
}

void fill_lines(const float* low_in, const float* high_in, int32_t half, float* line,
                PhasedLines& phased) {
  alignas(32) double sum[WIDE];
  alignas(32) double difference[WIDE];
  for (int32_t i = 0; i < HISTORY_PAIRS; ++i) {
    sum[i] = line[2 * i];
    difference[i] = line[2 * i + 1];
  }
  for (int32_t k = 0; k < half; k += 8) {
    const __m256 low = _mm256_loadu_ps(low_in + k);
    const __m256 high = _mm256_loadu_ps(high_in + k);
    const __m256 s = _mm256_add_ps(low, high);
    const __m256 d = _mm256_sub_ps(low, high);
    const __m256 first = _mm256_unpacklo_ps(s, d);   // pairs 0, 1 | 4, 5
    const __m256 second = _mm256_unpackhi_ps(s, d);  // pairs 2, 3 | 6, 7
    float* pairs = line + 2 * HISTORY_PAIRS + 2 * k;
    _mm256_storeu_ps(pairs, _mm256_permute2f128_ps(first, second, 0x20));
    _mm256_storeu_ps(pairs + 8, _mm256_permute2f128_ps(first, second, 0x31));
    double* sums = sum + HISTORY_PAIRS + k;
    double* differences = difference + HISTORY_PAIRS + k;
    _mm256_storeu_pd(sums, _mm256_cvtps_pd(_mm256_castps256_ps128(s)));
    _mm256_storeu_pd(sums + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(s, 1)));
    _mm256_storeu_pd(differences, _mm256_cvtps_pd(_mm256_castps256_ps128(d)));
    _mm256_storeu_pd(differences + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1)));
  }
  // The entries past the line are never read into an output; defined all the same.
  const int32_t used = HISTORY_PAIRS + half;
  const int32_t blocks = (used + 15) / 16 * 16;
  for (int32_t i = used; i < blocks; ++i) sum[i] = difference[i] = 0.0;
  for (int32_t e = 0; e < blocks; e += 16) {
    put_phases(sum + e, phased.sum, e / 4);
    put_phases(difference + e, phased.difference, e / 4);
  }
}

// Four consecutive entries from entry 4q + n on, of phase n % 4.
inline __m256d entries_at(const double (*phases)[QUADS], int32_t q, int32_t n) {
  return _mm256_loadu_pd(phases[n % 4] + q + n / 4);
}

// The accumulators' lanes (accumulator r, lane i: output 4i + r) as floats
// in output order, interleaved even and odd: out[2n], out[2n + 1], n < 16.
inline void put_outputs(__m256d e0, __m256d e1, __m256d e2, __m256d e3, __m256d o0, __m256d o1,
                        __m256d o2, __m256d o3, float* out) {
  __m128 even0 = _mm256_cvtpd_ps(e0), even1 = _mm256_cvtpd_ps(e1);
  __m128 even2 = _mm256_cvtpd_ps(e2), even3 = _mm256_cvtpd_ps(e3);
  __m128 odd0 = _mm256_cvtpd_ps(o0), odd1 = _mm256_cvtpd_ps(o1);
  __m128 odd2 = _mm256_cvtpd_ps(o2), odd3 = _mm256_cvtpd_ps(o3);
  _MM_TRANSPOSE4_PS(even0, even1, even2, even3);  // even_i: outputs 4i .. 4i + 3
  _MM_TRANSPOSE4_PS(odd0, odd1, odd2, odd3);
  const auto put = [out](int32_t i, __m128 even, __m128 odd) {
    _mm256_storeu_ps(out + 8 * i,
                     _mm256_set_m128(_mm_unpackhi_ps(even, odd), _mm_unpacklo_ps(even, odd)));
  };
  put(0, even0, odd0);
  put(1, even1, odd1);
  put(2, even2, odd2);
  put(3, even3, odd3);
}

// out[2k] from the differences with the odd taps, out[2k + 1] from the sums
// with the even taps, for STEP values of k from `first`. Accumulator r of a
// line sums the outputs first + r + 4i (lane i); at tap j it takes the four
// entries from first + r + j on, which accumulator r - 1 takes at tap j + 1:
// each line keeps the four latest in registers and loads one per tap. Eight
// accumulators hide the multiply-add's latency; in named registers, as
// arrays the compiler kept them in memory.
inline void filter_step(const PhasedLines& phased, const double* taps, int32_t first, float* out) {
  const int32_t q = first / 4;
  // Taken afresh each step, so that the taps are read through it: otherwise
  // the compiler keeps all 48 of their addresses, spilled, across the steps.
  __asm__("" : "+r"(taps));
  const __m256d zero = _mm256_setzero_pd();
  __m256d e0 = zero, e1 = zero, e2 = zero, e3 = zero;
  __m256d o0 = zero, o1 = zero, o2 = zero, o3 = zero;
  __m256d d1 = entries_at(phased.difference, q, 0);
  __m256d d2 = entries_at(phased.difference, q, 1);
  __m256d d3 = entries_at(phased.difference, q, 2);
  __m256d s1 = entries_at(phased.sum, q, 0);
  __m256d s2 = entries_at(phased.sum, q, 1);
  __m256d s3 = entries_at(phased.sum, q, 2);
#pragma GCC unroll 24
  for (int32_t j = 0; j < TAP_PAIRS; ++j) {
    const __m256d d0 = d1;
    d1 = d2;
    d2 = d3;
    d3 = entries_at(phased.difference, q, j + 3);
    const __m256d even_tap = _mm256_broadcast_sd(taps + 2 * j + 1);
    e0 = _mm256_fmadd_pd(even_tap, d0, e0);
    e1 = _mm256_fmadd_pd(even_tap, d1, e1);
    e2 = _mm256_fmadd_pd(even_tap, d2, e2);
    e3 = _mm256_fmadd_pd(even_tap, d3, e3);
    const __m256d s0 = s1;
    s1 = s2;
    s2 = s3;
    s3 = entries_at(phased.sum, q, j + 3);
    const __m256d odd_tap = _mm256_broadcast_sd(taps + 2 * j);
    o0 = _mm256_fmadd_pd(odd_tap, s0, o0);
    o1 = _mm256_fmadd_pd(odd_tap, s1, o1);
    o2 = _mm256_fmadd_pd(odd_tap, s2, o2);
    o3 = _mm256_fmadd_pd(odd_tap, s3, o3);
  }
  put_outputs(e0, e1, e2, e3, o0, o1, o2, o3, out + 2 * first);
}

}  // namespace

void qmf_float_merge_avx2(const float* low_in, const float* high_in, float* out, int32_t count,
                          float* line, const float* taps) {
  std::memmove(line, line + count, 2 * HISTORY_PAIRS * sizeof(float));
  const int32_t half = count / 2;
  PhasedLines phased;
  fill_lines(low_in, high_in, half, line, phased);
  double wide_taps[2 * TAP_PAIRS];
  for (int32_t i = 0; i < 2 * TAP_PAIRS; ++i) wide_taps[i] = taps[i];
  for (int32_t k = 0; k < half; k += STEP) filter_step(phased, wide_taps, k, out);
}

}  // namespace quartet

#endif  // QUARTET_X86
