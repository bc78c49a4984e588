// The quantiser's rounding four products at a time; a step with a product
// beyond the 32-bit range (or NaN), where the conversion would saturate
// instead of giving what the generic form gives, and the last few go to the
// generic form.
#include "platform/target.h"

#if QUARTET_ARM64

#include <arm_neon.h>

#include <cstdint>

#include "kernel_table.h"

namespace quartet {

void round_products_neon(const float* lines, float gain, int32_t width, int32_t* out) {
  int32_t i = 0;
  const float32x4_t g = vdupq_n_f32(gain);
  const float32x4_t range = vdupq_n_f32(2147483648.0f);
  for (; i + 4 <= width; i += 4) {
    const float32x4_t products = vmulq_f32(vld1q_f32(lines + i), g);
    if (vminvq_u32(vcaltq_f32(products, range)) == 0) break;  // false for NaN too
    vst1q_s32(out + i, vcvtnq_s32_f32(products));
  }
  if (i < width) round_products_generic(lines + i, gain, width - i, out + i);
}

}  // namespace quartet

#endif  // QUARTET_ARM64
