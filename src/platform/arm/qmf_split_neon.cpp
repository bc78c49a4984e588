// QMF split step in four NEON lanes: the operations of the SSE split in the
// same order (eight windows in flight, lane l summing the offsets i = l mod 4,
// the even/odd fold at the end of each step), so the bits are the same.
#include "platform/target.h"

#if QUARTET_ARM64

#include <arm_neon.h>

#include <cstdint>
#include <cstring>

namespace quartet {

namespace {

constexpr int32_t CHAINS = 8;  // windows in flight, so that the additions overlap

// Window c starts at window[2c]; lane l of sums[c] adds taps[i] * window[2c + i]
// over the twelve offsets i = l (mod 4), in order of increasing i.
inline void correlate_windows(const float* window, const float32x4_t* taps, float32x4_t* sums) {
  for (int32_t c = 0; c < CHAINS; ++c) sums[c] = vmulq_f32(taps[0], vld1q_f32(window + 2 * c));
  for (int32_t q = 1; q < 12; ++q) {
    for (int32_t c = 0; c < CHAINS; ++c) {
      sums[c] = vaddq_f32(sums[c], vmulq_f32(taps[q], vld1q_f32(window + 2 * c + 4 * q)));
    }
  }
}

// Outputs k and k + 1 from the sums of their windows: lanes 0 + 2 are the
// even offsets, 1 + 3 the odd ones, which are the even distances from the
// newest sample.
inline void split_pair(float32x4_t first, float32x4_t second, float* low, float* high) {
  const float32x2_t folded_first = vadd_f32(vget_low_f32(first), vget_high_f32(first));
  const float32x2_t folded_second = vadd_f32(vget_low_f32(second), vget_high_f32(second));
  const float32x2_t even = vuzp1_f32(folded_first, folded_second);
  const float32x2_t odd = vuzp2_f32(folded_first, folded_second);
  vst1_f32(low, vadd_f32(odd, even));
  vst1_f32(high, vsub_f32(odd, even));
}

}  // namespace

void qmf_split_neon(const float* input, float* low_out, float* high_out, int32_t count, float* line,
                    const float* taps) {
  std::memmove(line, line + count, 47 * sizeof(float));
  std::memcpy(line + 47, input, static_cast<std::size_t>(count) * sizeof(float));
  float32x4_t quads[12];
  for (int32_t q = 0; q < 12; ++q) quads[q] = vld1q_f32(taps + 4 * q);
  for (int32_t k = 0; k < count / 2; k += CHAINS) {
    float32x4_t sums[CHAINS];
    correlate_windows(line + 2 * k, quads, sums);
    for (int32_t c = 0; c < CHAINS; c += 2) {
      split_pair(sums[c], sums[c + 1], low_out + k + c, high_out + k + c);
    }
  }
}

}  // namespace quartet

#endif  // QUARTET_ARM64
