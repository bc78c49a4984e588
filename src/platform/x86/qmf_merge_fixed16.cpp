// QMF merge step in fixed point: 16-bit sum and difference lines, 16-bit taps
// and exact 32-bit sums from SSE2's pairwise multiply-add. The first level of
// the synthesis tree (count 512) leaves Q14 integers in the float words of its
// output; the final level (count 1024) reads them and returns floats.
#include "platform/target.h"

#if QUARTET_X86

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "platform/fixed_merge_history.h"
#include "platform/fixed_merge_taps.h"
#include "platform/qmf_kernels.h"

namespace quartet {

namespace {

using namespace fixed_merge;

// Pairs are formed eight at a time, so the lines are followed by zeros that
// only pairs no output reads take in.
constexpr int32_t PAIR_STEP = 8;
constexpr int32_t LINE_ROOM = HISTORY + MAX_HALF + PAIR_STEP;

// The two lines of one call: 23 values of history, then count/2 new ones.
// Between calls the line storage keeps only the two histories, sum first.
struct FixedLines {
  alignas(16) int16_t sum[LINE_ROOM];
  alignas(16) int16_t difference[LINE_ROOM];
};

QUARTET_SSE2_FUNCTION inline void store_words(int16_t* destination, __m128i words) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), words);
}

QUARTET_SSE2_FUNCTION inline __m128i load_words(const int16_t* source) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
}

// Two values of the PCM scale to integers: nearest, halves to even (the
// default rounding mode). Anything above 32767 is limited first; anything below
// the 32-bit range converts to the integer indefinite, the most negative
// integer, which the pack to 16 bits limits to -32768 like every other value
// below the range.
QUARTET_SSE2_FUNCTION inline __m128i round_limited(__m128d values) {
  return _mm_cvtpd_epi32(_mm_min_pd(values, _mm_set1_pd(32767.0)));
}

// Half sums and half differences of four band samples: the floats are halved
// (exact), summed exactly in double precision and rounded once.
struct HalfPair {
  __m128i sum;
  __m128i difference;
};

QUARTET_SSE2_FUNCTION inline HalfPair half_sums_of_floats(const float* low, const float* high) {
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 low4 = _mm_mul_ps(_mm_loadu_ps(low), half);
  const __m128 high4 = _mm_mul_ps(_mm_loadu_ps(high), half);
  const __m128d low_a = _mm_cvtps_pd(low4);
  const __m128d low_b = _mm_cvtps_pd(_mm_movehl_ps(low4, low4));
  const __m128d high_a = _mm_cvtps_pd(high4);
  const __m128d high_b = _mm_cvtps_pd(_mm_movehl_ps(high4, high4));
  const __m128i sum_a = round_limited(_mm_add_pd(low_a, high_a));
  const __m128i sum_b = round_limited(_mm_add_pd(low_b, high_b));
  const __m128i difference_a = round_limited(_mm_sub_pd(low_a, high_a));
  const __m128i difference_b = round_limited(_mm_sub_pd(low_b, high_b));
  return {_mm_unpacklo_epi64(sum_a, sum_b), _mm_unpacklo_epi64(difference_a, difference_b)};
}

// Half sums and half differences of four Q14 integers back on the PCM scale:
// ((a >> 1) +- (b >> 1) + 8192) >> 14, arithmetic shifts.
QUARTET_SSE2_FUNCTION inline HalfPair half_sums_of_q14(const float* low, const float* high) {
  const __m128i low4 = _mm_srai_epi32(_mm_castps_si128(_mm_loadu_ps(low)), 1);
  const __m128i high4 = _mm_srai_epi32(_mm_castps_si128(_mm_loadu_ps(high)), 1);
  const __m128i rounding = _mm_set1_epi32(8192);
  return {_mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(low4, high4), rounding), 14),
          _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(low4, high4), rounding), 14)};
}

// Positions 23 .. 22 + half of both lines, limited to -32768 .. 32767.
QUARTET_SSE2_FUNCTION inline void store_group(const HalfPair& first, const HalfPair& second,
                                              int32_t k, FixedLines& lines) {
  store_words(lines.sum + HISTORY + k, _mm_packs_epi32(first.sum, second.sum));
  store_words(lines.difference + HISTORY + k, _mm_packs_epi32(first.difference, second.difference));
}

QUARTET_SSE2_FUNCTION void fill_lines_from_q14(const float* low_in, const float* high_in,
                                               int32_t half, FixedLines& lines) {
  for (int32_t k = 0; k < half; k += 8) {
    store_group(half_sums_of_q14(low_in + k, high_in + k),
                half_sums_of_q14(low_in + k + 4, high_in + k + 4), k, lines);
  }
}

// The same halves in single precision, with a mask of the lanes where that
// differs from the exact sum or may: a single-precision half rounds like the
// exact one unless it lies exactly on a half-integer, where the rounding of the
// sum may have made the tie. Halves are limited above as in double precision;
// below, the conversion's integer indefinite packs to -32768 as there.
QUARTET_SSE2_FUNCTION inline __m128i round_single(__m128 halves, __m128& ties) {
  const __m128 limited = _mm_min_ps(halves, _mm_set1_ps(32767.0f));
  const __m128i rounded = _mm_cvtps_epi32(limited);
  const __m128 fraction = _mm_sub_ps(limited, _mm_cvtepi32_ps(rounded));
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), fraction);
  ties = _mm_or_ps(ties, _mm_cmpeq_ps(magnitude, _mm_set1_ps(0.5f)));
  return rounded;
}

QUARTET_SSE2_FUNCTION inline HalfPair half_sums_in_single(const float* low, const float* high,
                                                          __m128& ties) {
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 low4 = _mm_loadu_ps(low);
  const __m128 high4 = _mm_loadu_ps(high);
  return {round_single(_mm_mul_ps(_mm_add_ps(low4, high4), half), ties),
          round_single(_mm_mul_ps(_mm_sub_ps(low4, high4), half), ties)};
}

// Single precision wherever it gives the exact result, double precision for
// the groups of eight where it might not.
QUARTET_SSE2_FUNCTION void fill_lines_from_floats(const float* low_in, const float* high_in,
                                                  int32_t half, FixedLines& lines) {
  for (int32_t k = 0; k < half; k += 8) {
    __m128 ties = _mm_setzero_ps();
    HalfPair first = half_sums_in_single(low_in + k, high_in + k, ties);
    HalfPair second = half_sums_in_single(low_in + k + 4, high_in + k + 4, ties);
    if (_mm_movemask_ps(ties) != 0) {
      first = half_sums_of_floats(low_in + k, high_in + k);
      second = half_sums_of_floats(low_in + k + 4, high_in + k + 4);
    }
    store_group(first, second, k, lines);
  }
}

// Each line as overlapping pairs (x[n], x[n + 1]) in 32-bit lanes, so that one
// pairwise multiply-add takes two taps of four neighbouring outputs at once.
using PairLine = int32_t[LINE_ROOM];

// Pairs 0 .. half + 21 (and a few beyond, from the zeros): the ones the
// outputs reach.
QUARTET_SSE2_FUNCTION void pair_up(int16_t* line, int32_t half, PairLine& pairs) {
  line[HISTORY + half] = 0;
  line[HISTORY + half + 1] = 0;
  for (int32_t n = 0; n < half + HISTORY - 1; n += PAIR_STEP) {
    const __m128i here = load_words(line + n);
    const __m128i next = load_words(line + n + 1);
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs + n), _mm_unpacklo_epi16(here, next));
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs + n + 4), _mm_unpackhi_epi16(here, next));
  }
}

constexpr TapPairs<4> SUM_TAP_PAIRS = make_tap_pairs<4>(SUM_TAPS);
constexpr TapPairs<4> DIFFERENCE_TAP_PAIRS = make_tap_pairs<4>(DIFFERENCE_TAPS);

// Keeps the compiler from regrouping the sums, which costs it registers.
QUARTET_SSE2_FUNCTION inline void keep_in_register(__m128i& value) { __asm__("" : "+x"(value)); }

QUARTET_SSE2_FUNCTION inline __m128i load_pairs(const int32_t* pairs) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs));
}

QUARTET_SSE2_FUNCTION inline __m128i tap_pair(const TapPairs<4>& taps, int32_t m) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(taps.pair[m]));
}

constexpr int32_t BLOCKS = 4;         // of four outputs, sharing their pair loads
constexpr int32_t STEP = 4 * BLOCKS;  // outputs per step
constexpr int32_t WINDOWS = 12 + 2 * (BLOCKS - 1);

// The 24-tap sums of outputs k .. k + 15 as four vectors: block b takes the
// pair vectors 2b .. 2b + 11 of the window at pairs[k].
struct StepSums {
  __m128i block[BLOCKS];
};

QUARTET_SSE2_FUNCTION inline StepSums filter_step(const int32_t* pairs, const TapPairs<4>& taps) {
  StepSums sums;
  for (__m128i& block : sums.block) block = _mm_setzero_si128();
#pragma GCC unroll 18
  for (int32_t w = 0; w < WINDOWS; ++w) {
    const __m128i window = load_pairs(pairs + 2 * w);
#pragma GCC unroll 4
    for (int32_t b = 0; b < BLOCKS; ++b) {
      const int32_t m = w - 2 * b;
      if (m < 0 || m >= 12) continue;
      sums.block[b] = _mm_add_epi32(sums.block[b], _mm_madd_epi16(window, tap_pair(taps, m)));
      keep_in_register(sums.block[b]);
    }
  }
  return sums;
}

QUARTET_SSE2_FUNCTION inline void store_outputs(float* out, __m128i values, bool final_level) {
  if (final_level) {
    _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(values), _mm_set1_ps(OUTPUT_SCALE)));
  } else {
    _mm_storeu_ps(out, _mm_castsi128_ps(values));  // Q14 bit patterns for the next level
  }
}

// out[2k] from the difference line, out[2k + 1] from the sum line: the even
// outputs wait in a buffer for their odd neighbours.
QUARTET_SSE2_FUNCTION void filter_lines(FixedLines& lines, int32_t count, float* out) {
  const int32_t half = count / 2;
  const bool final_level = count == FINAL_COUNT;
  PairLine pairs;
  alignas(16) int32_t even[MAX_HALF];
  pair_up(lines.difference, half, pairs);
  for (int32_t k = 0; k < half; k += STEP) {
    const StepSums sums = filter_step(pairs + k, DIFFERENCE_TAP_PAIRS);
    for (int32_t b = 0; b < BLOCKS; ++b) {
      _mm_store_si128(reinterpret_cast<__m128i*>(even + k + 4 * b), sums.block[b]);
    }
  }
  pair_up(lines.sum, half, pairs);
  for (int32_t k = 0; k < half; k += STEP) {
    const StepSums odd = filter_step(pairs + k, SUM_TAP_PAIRS);
    for (int32_t b = 0; b < BLOCKS; ++b) {
      const int32_t first = k + 4 * b;
      const __m128i e = _mm_load_si128(reinterpret_cast<const __m128i*>(even + first));
      store_outputs(out + 2 * first, _mm_unpacklo_epi32(e, odd.block[b]), final_level);
      store_outputs(out + 2 * first + 4, _mm_unpackhi_epi32(e, odd.block[b]), final_level);
    }
  }
}

}  // namespace

QUARTET_SSE2_FUNCTION void qmf_merge_fixed16(const float* low_in, const float* high_in, float* out,
                                             int32_t count, float* line, const float* /*taps*/) {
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
