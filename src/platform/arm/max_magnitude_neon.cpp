// The largest magnitude of a run of values, four lanes at a time: the
// sign-cleared bit patterns compared as integers, as the generic form does.
#include "platform/target.h"

#if QUARTET_ARM64

#include <arm_neon.h>

#include <cstdint>

#include "platform/magnitude_tail.h"

namespace quartet {

float max_magnitude_neon(const float* values, int32_t count) {
  const uint32x4_t magnitude_bits = vdupq_n_u32(0x7FFFFFFFu);
  int32x4_t best = vdupq_n_s32(0);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint32x4_t v = vreinterpretq_u32_f32(vld1q_f32(values + i));
    best = vmaxq_s32(best, vreinterpretq_s32_u32(vandq_u32(v, magnitude_bits)));
  }
  return with_generic_tail(vmaxvq_s32(best), values, i, count);
}

}  // namespace quartet

#endif  // QUARTET_ARM64
