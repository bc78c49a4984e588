// The floating-point QMF merge step in two double-precision NEON lanes, each
// lane one output of qmf_merge_generic: the same products (exact in double
// precision) added in the same order, so the results are its bits. The line
// keeps the generic form's history.
#include "platform/target.h"

#if QUARTET_ARM64

#include <arm_neon.h>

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

void fill_lines(const float* low_in, const float* high_in, int32_t half, float* line,
                WideLines& wide) {
  for (int32_t i = 0; i < HISTORY_PAIRS; ++i) {
    wide.sum[i] = line[2 * i];
    wide.difference[i] = line[2 * i + 1];
  }
  for (int32_t k = 0; k < half; k += 4) {
    const float32x4_t low = vld1q_f32(low_in + k);
    const float32x4_t high = vld1q_f32(high_in + k);
    float32x4x2_t pairs;
    pairs.val[0] = vaddq_f32(low, high);
    pairs.val[1] = vsubq_f32(low, high);
    vst2q_f32(line + 2 * HISTORY_PAIRS + 2 * k, pairs);
    double* sums = wide.sum + HISTORY_PAIRS + k;
    double* differences = wide.difference + HISTORY_PAIRS + k;
    vst1q_f64(sums, vcvt_f64_f32(vget_low_f32(pairs.val[0])));
    vst1q_f64(sums + 2, vcvt_high_f64_f32(pairs.val[0]));
    vst1q_f64(differences, vcvt_f64_f32(vget_low_f32(pairs.val[1])));
    vst1q_f64(differences + 2, vcvt_high_f64_f32(pairs.val[1]));
  }
}

// out[2k] from the differences with the odd taps, out[2k + 1] from the sums
// with the even taps, for STEP values of k from `first`.
void filter_step(const WideLines& wide, const double* taps, int32_t first, float* out) {
  float64x2_t even[BLOCKS];
  float64x2_t odd[BLOCKS];
  for (int32_t b = 0; b < BLOCKS; ++b) even[b] = odd[b] = vdupq_n_f64(0.0);
#pragma GCC unroll 24
  for (int32_t j = 0; j < TAP_PAIRS; ++j) {
    const float64x2_t even_tap = vdupq_n_f64(taps[2 * j + 1]);
    const float64x2_t odd_tap = vdupq_n_f64(taps[2 * j]);
    const double* differences = wide.difference + first + j;
    const double* sums = wide.sum + first + j;
#pragma GCC unroll 4
    for (int32_t b = 0; b < BLOCKS; ++b) {
      even[b] = vaddq_f64(even[b], vmulq_f64(even_tap, vld1q_f64(differences + 2 * b)));
      odd[b] = vaddq_f64(odd[b], vmulq_f64(odd_tap, vld1q_f64(sums + 2 * b)));
    }
  }
  for (int32_t b = 0; b < BLOCKS; ++b) {
    float32x2x2_t interleaved;
    interleaved.val[0] = vcvt_f32_f64(even[b]);
    interleaved.val[1] = vcvt_f32_f64(odd[b]);
    vst2_f32(out + 2 * (first + 2 * b), interleaved);
  }
}

}  // namespace

void qmf_float_merge_neon(const float* low_in, const float* high_in, float* out, int32_t count,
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

#endif  // QUARTET_ARM64
