// The kernels chosen for a processor: the generic table, climbed through the
// tiers the processor has and the mask allows.
#pragma once

#include <cstdint>

#include "kernel_table.h"
#include "platform/processor_info.h"
#include "platform/target.h"

namespace quartet {

struct CpuTier {
  const char* name;
  uint32_t bit;
};

// Mask bits, one per tier above the generic kernels, and the tiers in
// climbing order.
#if QUARTET_ARM64
inline constexpr uint32_t CPU_TIER_NEON = 1u << 0;  // with the 16-bit multiply-accumulate
inline constexpr uint32_t CPU_TIERS_ALL = CPU_TIER_NEON;
inline constexpr CpuTier CPU_TIERS[] = {{"neon", CPU_TIER_NEON}};
#else
inline constexpr uint32_t CPU_TIER_SSE2 = 1u << 0;  // also the MMX and SSE members
inline constexpr uint32_t CPU_TIER_SSE41 = 1u << 1;
inline constexpr uint32_t CPU_TIER_AVX2 = 1u << 2;  // AVX2 with FMA
inline constexpr uint32_t CPU_TIERS_ALL = CPU_TIER_SSE2 | CPU_TIER_SSE41 | CPU_TIER_AVX2;
inline constexpr CpuTier CPU_TIERS[] = {
    {"sse2", CPU_TIER_SSE2}, {"sse4.1", CPU_TIER_SSE41}, {"avx2", CPU_TIER_AVX2}};
#endif

// Pure: the generic kernels, replaced step by step as the processor and the
// mask allow. A tier counts only on top of the one below it.
KernelTable select_kernels(const ProcessorInfo& info, const VectorExtensions& extensions,
                           uint32_t mask);

// The tiers whose kernels this processor can run.
uint32_t available_tiers(const ProcessorInfo& info, const VectorExtensions& extensions);

// The mask of a QUARTET_CPU_MASK value: a tier name gives that tier and every
// one below it ("generic" none), a number (decimal, or hex after 0x) the bits
// it sets. Null, empty or anything else gives every tier.
uint32_t parse_cpu_mask(const char* text);

}  // namespace quartet
