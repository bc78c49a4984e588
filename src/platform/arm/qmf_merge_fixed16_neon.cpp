// QMF merge step in fixed point with NEON: 16-bit sum and difference lines,
// 16-bit taps and exact 32-bit sums from the widening multiply-accumulate,
// eight outputs of a line at a time. The first level of the synthesis tree
// (count 512) leaves Q14 integers in the float words of its output; the final
// level (count 1024) reads them and returns floats.
#include "platform/target.h"

#if QUARTET_ARM64

#include <arm_neon.h>

#include <cstdint>

#include "platform/fixed_merge_history.h"
#include "platform/fixed_merge_taps.h"

namespace quartet {

namespace {

using namespace fixed_merge;

// The two lines of one call: 23 values of history, then count/2 new ones.
struct FixedLines {
  int16_t sum[HISTORY + MAX_HALF];
  int16_t difference[HISTORY + MAX_HALF];
};

// Two values of the PCM scale to integers: nearest, halves to even, limited to
// 16 bits; NaN takes the lower limit, as the x86 forms give it.
inline int32x2_t round_limited(float64x2_t values) {
  const float64x2_t numbers = vbslq_f64(vceqq_f64(values, values), values, vdupq_n_f64(-32768.0));
  return vqmovn_s64(vcvtnq_s64_f64(numbers));
}

// Half sums and half differences of four band samples, summed exactly in
// double precision (halving is exact there) and rounded once.
inline void half_sums_of_floats(const float* low, const float* high, int16_t* sum,
                                int16_t* difference) {
  const float32x4_t low4 = vld1q_f32(low);
  const float32x4_t high4 = vld1q_f32(high);
  const float64x2_t low_a = vcvt_f64_f32(vget_low_f32(low4));
  const float64x2_t low_b = vcvt_high_f64_f32(low4);
  const float64x2_t high_a = vcvt_f64_f32(vget_low_f32(high4));
  const float64x2_t high_b = vcvt_high_f64_f32(high4);
  const float64x2_t half = vdupq_n_f64(0.5);
  const int32x4_t sums = vcombine_s32(round_limited(vmulq_f64(vaddq_f64(low_a, high_a), half)),
                                      round_limited(vmulq_f64(vaddq_f64(low_b, high_b), half)));
  const int32x4_t differences =
      vcombine_s32(round_limited(vmulq_f64(vsubq_f64(low_a, high_a), half)),
                   round_limited(vmulq_f64(vsubq_f64(low_b, high_b), half)));
  vst1_s16(sum, vqmovn_s32(sums));
  vst1_s16(difference, vqmovn_s32(differences));
}

// Half sums and half differences of four Q14 integers back on the PCM scale:
// ((a >> 1) +- (b >> 1) + 8192) >> 14, arithmetic shifts, limited to 16 bits.
inline void half_sums_of_q14(const float* low, const float* high, int16_t* sum,
                             int16_t* difference) {
  const int32x4_t low4 = vshrq_n_s32(vreinterpretq_s32_f32(vld1q_f32(low)), 1);
  const int32x4_t high4 = vshrq_n_s32(vreinterpretq_s32_f32(vld1q_f32(high)), 1);
  const int32x4_t rounding = vdupq_n_s32(8192);
  vst1_s16(sum, vqmovn_s32(vshrq_n_s32(vaddq_s32(vaddq_s32(low4, high4), rounding), 14)));
  vst1_s16(difference, vqmovn_s32(vshrq_n_s32(vaddq_s32(vsubq_s32(low4, high4), rounding), 14)));
}

// The 24-tap sums of outputs k .. k + 7 of one line.
inline int32x4x2_t filter_eight(const int16_t* line, const int16_t (&taps)[24]) {
  int32x4x2_t sums = {{vdupq_n_s32(0), vdupq_n_s32(0)}};
#pragma GCC unroll 24
  for (int32_t j = 0; j < 24; ++j) {
    const int16x8_t window = vld1q_s16(line + j);
    sums.val[0] = vmlal_n_s16(sums.val[0], vget_low_s16(window), taps[j]);
    sums.val[1] = vmlal_high_n_s16(sums.val[1], window, taps[j]);
  }
  return sums;
}

inline float32x4_t as_output(int32x4_t values, bool final_level) {
  if (final_level) return vmulq_n_f32(vcvtq_f32_s32(values), OUTPUT_SCALE);
  return vreinterpretq_f32_s32(values);  // Q14 bit patterns for the next level
}

// out[2k] from the difference line, out[2k + 1] from the sum line.
void filter_lines(const FixedLines& lines, int32_t count, float* out) {
  const bool final_level = count == FINAL_COUNT;
  for (int32_t k = 0; k < count / 2; k += 8) {
    const int32x4x2_t even = filter_eight(lines.difference + k, DIFFERENCE_TAPS);
    const int32x4x2_t odd = filter_eight(lines.sum + k, SUM_TAPS);
    for (int32_t h = 0; h < 2; ++h) {
      float32x4x2_t pairs;
      pairs.val[0] = as_output(even.val[h], final_level);
      pairs.val[1] = as_output(odd.val[h], final_level);
      vst2q_f32(out + 2 * (k + 4 * h), pairs);
    }
  }
}

}  // namespace

void qmf_merge_fixed16_neon(const float* low_in, const float* high_in, float* out, int32_t count,
                            float* line, const float* /*taps*/) {
  FixedLines lines;
  load_history(line, lines.sum, lines.difference);
  const int32_t half = count / 2;
  for (int32_t k = 0; k < half; k += 4) {
    int16_t* sum = lines.sum + HISTORY + k;
    int16_t* difference = lines.difference + HISTORY + k;
    if (count == FINAL_COUNT) {
      half_sums_of_q14(low_in + k, high_in + k, sum, difference);
    } else {
      half_sums_of_floats(low_in + k, high_in + k, sum, difference);
    }
  }
  filter_lines(lines, count, out);
  store_history(lines.sum, lines.difference, half, line);
}

}  // namespace quartet

#endif  // QUARTET_ARM64
