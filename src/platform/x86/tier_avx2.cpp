// The AVX2 tier, for processors that also have FMA.
#include "platform/kernel_tiers.h"

#if QUARTET_X86

#include <cstdint>

namespace quartet {

float max_magnitude_avx2(const float* values, int32_t count);

extern const KernelTable AVX2_KERNELS = {
    .max_magnitude_kernel = max_magnitude_avx2,
};

}  // namespace quartet

#endif  // QUARTET_X86
