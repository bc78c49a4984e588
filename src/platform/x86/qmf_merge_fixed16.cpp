// QMF merge step in fixed point: 16-bit sum and difference lines, 16-bit taps
// and exact 32-bit sums from SSE2's pairwise multiply-add. The first level of
// the synthesis tree (count 512) leaves Q14 integers in the float words of its
// output; the final level (count 1024) reads them and returns floats.
#include "platform/target.h"

#if QUARTET_X86

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "platform/qmf_kernels.h"

namespace quartet {

namespace {

constexpr int32_t HISTORY = 23;
constexpr int32_t MAX_HALF = 512;
constexpr int32_t FINAL_COUNT = 1024;

// The encoder's prototype scaled by 65536: even taps for the sum line, odd
// taps for the difference line. Each half sums to 59620 in magnitude, so 24
// products of 16-bit values cannot overflow 32 bits.
alignas(16) constexpr int16_t SUM_TAPS[24] = {-1,   -4,   16,    -34,  51,    -50,   -4,   161,
                                              -511, 1233, -2857, 8656, 30425, -6513, 3560, -2234,
                                              1424, -881, 514,   -276, 133,   -56,   20,   -6};
alignas(16) constexpr int16_t DIFFERENCE_TAPS[24] = {
    -6,   20,    -56,  133,  -276, 514, -881, 1424, -2234, 3560, -6513, 30425,
    8656, -2857, 1233, -511, 161,  -4,  -50,  51,   -34,   16,   -4,    -1};

constexpr float OUTPUT_SCALE = 1.0f / 16384.0f;  // Q14 to the PCM scale

// The two lines of one call: 23 values of history, then count/2 new ones.
// Between calls the line storage keeps only the two histories, sum first.
struct FixedLines {
  alignas(16) int16_t sum[HISTORY + MAX_HALF];
  alignas(16) int16_t difference[HISTORY + MAX_HALF];
};

constexpr std::size_t HISTORY_BYTES = HISTORY * sizeof(int16_t);

// The storage is only ever read and written as bytes.
void load_history(FixedLines& lines, const float* storage) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(storage);
  std::memcpy(lines.sum, bytes, HISTORY_BYTES);
  std::memcpy(lines.difference, bytes + HISTORY_BYTES, HISTORY_BYTES);
}

void store_history(const FixedLines& lines, int32_t half, float* storage) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(storage);
  std::memcpy(bytes, lines.sum + half, HISTORY_BYTES);
  std::memcpy(bytes + HISTORY_BYTES, lines.difference + half, HISTORY_BYTES);
}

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
template <HalfPair (*half_sums)(const float*, const float*)>
QUARTET_SSE2_FUNCTION void fill_lines(const float* low_in, const float* high_in, int32_t half,
                                      FixedLines& lines) {
  for (int32_t k = 0; k < half; k += 8) {
    const HalfPair first = half_sums(low_in + k, high_in + k);
    const HalfPair second = half_sums(low_in + k + 4, high_in + k + 4);
    store_words(lines.sum + HISTORY + k, _mm_packs_epi32(first.sum, second.sum));
    store_words(lines.difference + HISTORY + k,
                _mm_packs_epi32(first.difference, second.difference));
  }
}

struct FixedTaps {
  __m128i part[3];  // taps 0..7, 8..15, 16..23
};

QUARTET_SSE2_FUNCTION inline FixedTaps load_taps(const int16_t* taps) {
  return {{load_words(taps), load_words(taps + 8), load_words(taps + 16)}};
}

// Lanes of partial sums of taps . line[start .. start + 23].
QUARTET_SSE2_FUNCTION inline __m128i dot_partials(const int16_t* start, const FixedTaps& taps) {
  const __m128i first = _mm_madd_epi16(load_words(start), taps.part[0]);
  const __m128i second = _mm_madd_epi16(load_words(start + 8), taps.part[1]);
  const __m128i third = _mm_madd_epi16(load_words(start + 16), taps.part[2]);
  return _mm_add_epi32(_mm_add_epi32(first, second), third);
}

// The 24-tap dot products of the windows starting at line[k .. k + 3].
QUARTET_SSE2_FUNCTION inline __m128i dot4(const int16_t* line, const FixedTaps& taps) {
  const __m128i p0 = dot_partials(line, taps);
  const __m128i p1 = dot_partials(line + 1, taps);
  const __m128i p2 = dot_partials(line + 2, taps);
  const __m128i p3 = dot_partials(line + 3, taps);
  // Transpose-and-add: lane i ends up holding the lane total of p_i.
  const __m128i p01 = _mm_add_epi32(_mm_unpacklo_epi32(p0, p1), _mm_unpackhi_epi32(p0, p1));
  const __m128i p23 = _mm_add_epi32(_mm_unpacklo_epi32(p2, p3), _mm_unpackhi_epi32(p2, p3));
  return _mm_add_epi32(_mm_unpacklo_epi64(p01, p23), _mm_unpackhi_epi64(p01, p23));
}

QUARTET_SSE2_FUNCTION inline void store_outputs(float* out, __m128i values, bool final_level) {
  if (final_level) {
    _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(values), _mm_set1_ps(OUTPUT_SCALE)));
  } else {
    _mm_storeu_ps(out, _mm_castsi128_ps(values));  // Q14 bit patterns for the next level
  }
}

// out[2k] from the difference line, out[2k + 1] from the sum line; one line
// at a time, so that its taps and partial sums stay in registers.
QUARTET_SSE2_FUNCTION void filter_lines(const FixedLines& lines, int32_t count, float* out) {
  const int32_t half = count / 2;
  alignas(16) int32_t odd_outputs[MAX_HALF];
  const FixedTaps sum_taps = load_taps(SUM_TAPS);
  for (int32_t k = 0; k < half; k += 4) {
    _mm_store_si128(reinterpret_cast<__m128i*>(odd_outputs + k), dot4(lines.sum + k, sum_taps));
  }
  const FixedTaps difference_taps = load_taps(DIFFERENCE_TAPS);
  const bool final_level = count == FINAL_COUNT;
  for (int32_t k = 0; k < half; k += 4) {
    const __m128i even = dot4(lines.difference + k, difference_taps);
    const __m128i odd = _mm_load_si128(reinterpret_cast<const __m128i*>(odd_outputs + k));
    store_outputs(out + 2 * k, _mm_unpacklo_epi32(even, odd), final_level);
    store_outputs(out + 2 * k + 4, _mm_unpackhi_epi32(even, odd), final_level);
  }
}

}  // namespace

QUARTET_SSE2_FUNCTION void qmf_merge_fixed16(const float* low_in, const float* high_in, float* out,
                                             int32_t count, float* line, const float* /*taps*/) {
  FixedLines lines;
  load_history(lines, line);
  if (count == FINAL_COUNT) {
    fill_lines<half_sums_of_q14>(low_in, high_in, count / 2, lines);
  } else {
    fill_lines<half_sums_of_floats>(low_in, high_in, count / 2, lines);
  }
  filter_lines(lines, count, out);
  store_history(lines, count / 2, line);
}

}  // namespace quartet

#endif  // QUARTET_X86
