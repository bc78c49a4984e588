// The kernels of each tier above the generic table: a null entry keeps the
// kernel of the tier below.
#pragma once

#include "kernel_table.h"
#include "platform/target.h"

namespace quartet {

#if QUARTET_X86
extern const KernelTable SSE2_KERNELS;
extern const KernelTable SSE41_KERNELS;
extern const KernelTable AVX2_KERNELS;

// The tiers' tables in the climbing order of CPU_TIERS.
inline constexpr const KernelTable* TIER_KERNELS[] = {&SSE2_KERNELS, &SSE41_KERNELS, &AVX2_KERNELS};
#elif QUARTET_ARM64
extern const KernelTable NEON_KERNELS;

inline constexpr const KernelTable* TIER_KERNELS[] = {&NEON_KERNELS};
#endif

// Puts the non-null entries of a tier over those of the table below it.
void climb_tier(KernelTable& table, const KernelTable& tier);

}  // namespace quartet
