// The SSE4.1 tier.
#include "platform/kernel_tiers.h"

#if QUARTET_X86

#include <cstdint>

namespace quartet {

float max_magnitude_sse41(const float* values, int32_t count);

extern const KernelTable SSE41_KERNELS = {
    .max_magnitude_kernel = max_magnitude_sse41,
};

}  // namespace quartet

#endif  // QUARTET_X86
