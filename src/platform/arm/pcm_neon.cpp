// Float to 16-bit PCM four samples at a time; the generic form finishes the
// samples that do not fill a step.
#include "platform/target.h"

#if QUARTET_ARM64

#include <arm_neon.h>

#include <cstdint>

#include "kernel_table.h"

namespace quartet {

namespace {

// Four samples limited, then rounded to the nearest integer, ties to even. The
// lower limit is taken with the maximum that prefers a number to NaN, so that
// a NaN lane takes the lower limit, as in the generic form.
inline int32x4_t round_four(const float* x) {
  const float32x4_t limited =
      vminq_f32(vmaxnmq_f32(vld1q_f32(x), vdupq_n_f32(-32768.0f)), vdupq_n_f32(32767.0f));
  return vcvtnq_s32_f32(limited);
}

int32_t convert_stereo(const float* left, const float* right, int16_t* pcm, int32_t count) {
  int32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    int16x4x2_t pairs;
    pairs.val[0] = vmovn_s32(round_four(left + j));  // within 16 bits after the limits
    pairs.val[1] = vmovn_s32(round_four(right + j));
    vst2_s16(pcm + 2 * j, pairs);
  }
  return j;
}

int32_t convert_mono(const float* in, int16_t* pcm, int32_t count) {
  int32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    vst1q_s16(pcm + j,
              vcombine_s16(vmovn_s32(round_four(in + j)), vmovn_s32(round_four(in + j + 4))));
  }
  return j;
}

}  // namespace

void float_to_pcm_neon(const float* const* buffers, int16_t* pcm, int32_t count, int32_t channels) {
  int32_t done = 0;
  if (channels == 2) done = convert_stereo(buffers[0], buffers[1], pcm, count);
  if (channels == 1) done = convert_mono(buffers[0], pcm, count);
  float_to_pcm_tail(buffers, pcm, done, count, channels);
}

}  // namespace quartet

#endif  // QUARTET_ARM64
