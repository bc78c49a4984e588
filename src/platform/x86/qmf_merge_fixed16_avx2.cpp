// The fixed-point QMF merge step in eight lanes: the same 16-bit lines, taps,
// roundings and exact 32-bit sums as qmf_merge_fixed16.cpp, and the same
// history in the line storage, eight outputs per pairwise multiply-add.
// Built with AVX2 enabled: nothing here may be shared with other files.
#include "platform/target.h"

#if QUARTET_X86

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "platform/fixed_merge_history.h"
#include "platform/fixed_merge_taps.h"

namespace quartet {

namespace {

using namespace fixed_merge;

// Pairs are formed sixteen at a time, so the lines are followed by zeros that
// only pairs no output reads take in.
constexpr int32_t PAIR_STEP = 16;
constexpr int32_t LINE_ROOM = HISTORY + MAX_HALF + 2 * PAIR_STEP;

struct FixedLines {
  alignas(32) int16_t sum[LINE_ROOM];
  alignas(32) int16_t difference[LINE_ROOM];
};

inline __m256i load_ints(const float* source) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
}

// Sixteen 32-bit values to 16 bits, limited, in order (the pack works per half).
inline void store_limited(int16_t* destination, __m256i first, __m256i second) {
  const __m256i packed =
      _mm256_permute4x64_epi64(_mm256_packs_epi32(first, second), _MM_SHUFFLE(3, 1, 2, 0));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination), packed);
}

struct HalfPair {
  __m256i sum;
  __m256i difference;
};

inline void store_group(const HalfPair& first, const HalfPair& second, int32_t k,
                        FixedLines& lines) {
  store_limited(lines.sum + HISTORY + k, first.sum, second.sum);
  store_limited(lines.difference + HISTORY + k, first.difference, second.difference);
}

// ((a >> 1) +- (b >> 1) + 8192) >> 14 of eight Q14 integers, arithmetic shifts.
inline HalfPair half_sums_of_q14(const float* low, const float* high) {
  const __m256i low8 = _mm256_srai_epi32(load_ints(low), 1);
  const __m256i high8 = _mm256_srai_epi32(load_ints(high), 1);
  const __m256i rounding = _mm256_set1_epi32(8192);
  return {_mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(low8, high8), rounding), 14),
          _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(low8, high8), rounding), 14)};
}

void fill_lines_from_q14(const float* low_in, const float* high_in, int32_t half,
                         FixedLines& lines) {
  for (int32_t k = 0; k < half; k += 16) {
    store_group(half_sums_of_q14(low_in + k, high_in + k),
                half_sums_of_q14(low_in + k + 8, high_in + k + 8), k, lines);
  }
}

// Nearest, halves to even, limited above to 32767; below the 32-bit range the
// conversion's integer indefinite packs to -32768.
inline __m128i round_limited(__m256d values) {
  return _mm256_cvtpd_epi32(_mm256_min_pd(values, _mm256_set1_pd(32767.0)));
}

// The exact half sums of eight band samples: halved (exact), summed in double
// precision and rounded once.
inline HalfPair half_sums_of_floats(const float* low, const float* high) {
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 low8 = _mm256_mul_ps(_mm256_loadu_ps(low), half);
  const __m256 high8 = _mm256_mul_ps(_mm256_loadu_ps(high), half);
  const __m256d low_a = _mm256_cvtps_pd(_mm256_castps256_ps128(low8));
  const __m256d low_b = _mm256_cvtps_pd(_mm256_extractf128_ps(low8, 1));
  const __m256d high_a = _mm256_cvtps_pd(_mm256_castps256_ps128(high8));
  const __m256d high_b = _mm256_cvtps_pd(_mm256_extractf128_ps(high8, 1));
  return {_mm256_setr_m128i(round_limited(_mm256_add_pd(low_a, high_a)),
                            round_limited(_mm256_add_pd(low_b, high_b))),
          _mm256_setr_m128i(round_limited(_mm256_sub_pd(low_a, high_a)),
                            round_limited(_mm256_sub_pd(low_b, high_b)))};
}

// The same halves in single precision, marking the lanes that lie exactly on
// a half-integer, where the rounding of the sum may have made the tie.
inline __m256i round_single(__m256 halves, __m256& ties) {
  const __m256 limited = _mm256_min_ps(halves, _mm256_set1_ps(32767.0f));
  const __m256i rounded = _mm256_cvtps_epi32(limited);
  const __m256 fraction = _mm256_sub_ps(limited, _mm256_cvtepi32_ps(rounded));
  const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), fraction);
  ties = _mm256_or_ps(ties, _mm256_cmp_ps(magnitude, _mm256_set1_ps(0.5f), _CMP_EQ_OQ));
  return rounded;
}

inline HalfPair half_sums_in_single(const float* low, const float* high, __m256& ties) {
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 low8 = _mm256_loadu_ps(low);
  const __m256 high8 = _mm256_loadu_ps(high);
  return {round_single(_mm256_mul_ps(_mm256_add_ps(low8, high8), half), ties),
          round_single(_mm256_mul_ps(_mm256_sub_ps(low8, high8), half), ties)};
}

// Single precision wherever it gives the exact result, double precision for
// the groups of sixteen where it might not.
void fill_lines_from_floats(const float* low_in, const float* high_in, int32_t half,
                            FixedLines& lines) {
  for (int32_t k = 0; k < half; k += 16) {
    __m256 ties = _mm256_setzero_ps();
    HalfPair first = half_sums_in_single(low_in + k, high_in + k, ties);
    HalfPair second = half_sums_in_single(low_in + k + 8, high_in + k + 8, ties);
    if (_mm256_movemask_ps(ties) != 0) {
      first = half_sums_of_floats(low_in + k, high_in + k);
      second = half_sums_of_floats(low_in + k + 8, high_in + k + 8);
    }
    store_group(first, second, k, lines);
  }
}

// Each line as overlapping pairs (x[n], x[n + 1]) in 32-bit lanes.
using PairLine = int32_t[LINE_ROOM];

// Pairs 0 .. half + 21 (and some beyond, from the zeros).
void pair_up(int16_t* line, int32_t half, PairLine& pairs) {
  std::memset(line + HISTORY + half, 0, 2 * PAIR_STEP * sizeof(int16_t));
  for (int32_t n = 0; n < half + HISTORY - 1; n += PAIR_STEP) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + n));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + n + 1));
    const __m256i low = _mm256_unpacklo_epi16(here, next);   // pairs n..n+3, n+8..n+11
    const __m256i high = _mm256_unpackhi_epi16(here, next);  // pairs n+4..n+7, n+12..n+15
    _mm256_store_si256(reinterpret_cast<__m256i*>(pairs + n),
                       _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i*>(pairs + n + 8),
                       _mm256_permute2x128_si256(low, high, 0x31));
  }
}

constexpr TapPairs<8> SUM_TAP_PAIRS = make_tap_pairs<8>(SUM_TAPS);
constexpr TapPairs<8> DIFFERENCE_TAP_PAIRS = make_tap_pairs<8>(DIFFERENCE_TAPS);

// Keeps the compiler from regrouping the sums, which costs it registers.
inline void keep_in_register(__m256i& value) { __asm__("" : "+x"(value)); }

constexpr int32_t BLOCKS = 4;         // of eight outputs, sharing their pair loads
constexpr int32_t STEP = 8 * BLOCKS;  // outputs per step
constexpr int32_t WINDOWS = 12 + 4 * (BLOCKS - 1);

struct StepSums {
  __m256i block[BLOCKS];
};

// Block b (outputs k + 8b ..) takes the pair vectors 4b .. 4b + 11 of the
// window at pairs[k].
inline StepSums filter_step(const int32_t* pairs, const TapPairs<8>& taps) {
  StepSums sums;
  for (__m256i& block : sums.block) block = _mm256_setzero_si256();
#pragma GCC unroll 24
  for (int32_t w = 0; w < WINDOWS; ++w) {
    const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + 2 * w));
#pragma GCC unroll 4
    for (int32_t b = 0; b < BLOCKS; ++b) {
      const int32_t m = w - 4 * b;
      if (m < 0 || m >= 12) continue;
      const __m256i tap = _mm256_load_si256(reinterpret_cast<const __m256i*>(taps.pair[m]));
      sums.block[b] = _mm256_add_epi32(sums.block[b], _mm256_madd_epi16(window, tap));
      keep_in_register(sums.block[b]);
    }
  }
  return sums;
}

inline void store_outputs(float* out, __m256i values, bool final_level) {
  if (final_level) {
    _mm256_storeu_ps(out, _mm256_mul_ps(_mm256_cvtepi32_ps(values), _mm256_set1_ps(OUTPUT_SCALE)));
  } else {
    _mm256_storeu_ps(out, _mm256_castsi256_ps(values));  // Q14 bit patterns for the next level
  }
}

// out[2k] from the difference line, out[2k + 1] from the sum line.
void filter_lines(FixedLines& lines, int32_t count, float* out) {
  const int32_t half = count / 2;
  const bool final_level = count == FINAL_COUNT;
  alignas(32) PairLine pairs;
  alignas(32) int32_t even[MAX_HALF];
  pair_up(lines.difference, half, pairs);
  for (int32_t k = 0; k < half; k += STEP) {
    const StepSums sums = filter_step(pairs + k, DIFFERENCE_TAP_PAIRS);
    for (int32_t b = 0; b < BLOCKS; ++b) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(even + k + 8 * b), sums.block[b]);
    }
  }
  pair_up(lines.sum, half, pairs);
  for (int32_t k = 0; k < half; k += STEP) {
    const StepSums odd = filter_step(pairs + k, SUM_TAP_PAIRS);
    for (int32_t b = 0; b < BLOCKS; ++b) {
      const int32_t first = k + 8 * b;
      const __m256i e = _mm256_load_si256(reinterpret_cast<const __m256i*>(even + first));
      const __m256i low = _mm256_unpacklo_epi32(e, odd.block[b]);   // outputs 0..3, 8..11
      const __m256i high = _mm256_unpackhi_epi32(e, odd.block[b]);  // outputs 4..7, 12..15
      store_outputs(out + 2 * first, _mm256_permute2x128_si256(low, high, 0x20), final_level);
      store_outputs(out + 2 * first + 8, _mm256_permute2x128_si256(low, high, 0x31), final_level);
    }
  }
}

}  // namespace

void qmf_merge_fixed16_avx2(const float* low_in, const float* high_in, float* out, int32_t count,
                            float* line, const float* /*taps*/) {
  FixedLines lines;
  load_history(line, lines.sum, lines.difference);
  if (count == FINAL_COUNT) {
    fill_lines_from_q14(low_in, high_in, count / 2, lines);
  } else {
    fill_lines_from_floats(low_in, high_in, count / 2, lines);
  }
  filter_lines(lines, count, out);
  store_history(lines.sum, lines.difference, count / 2, line);
}

}  // namespace quartet

#endif  // QUARTET_X86
