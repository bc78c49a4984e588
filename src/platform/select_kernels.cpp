// From a processor description to the kernel table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/kernel_choice.h"
#include "platform/kernel_tiers.h"
#include "platform/qmf_kernels.h"
#include "platform/target.h"

namespace quartet {

namespace {

// Both parameters must deduce the same Kernel type, so pairing entries of different signatures
// does not compile.
template <class Kernel>
void take(Kernel& slot, Kernel kernel) {
  if (kernel != nullptr) slot = kernel;
}

}  // namespace

// Works entry by entry, so an entry added to KernelTable needs its own line here; without one, a
// tier's kernel for it is never installed and the lower one stays.
void climb_tier(KernelTable& table, const KernelTable& tier) {
  take(table.qmf_split_kernel, tier.qmf_split_kernel);
  take(table.qmf_merge_kernel, tier.qmf_merge_kernel);
  take(table.qmf_float_merge_kernel, tier.qmf_float_merge_kernel);
  take(table.max_magnitude_kernel, tier.max_magnitude_kernel);
  take(table.imdct_band_kernel, tier.imdct_band_kernel);
  take(table.mdct_band_kernel, tier.mdct_band_kernel);
  take(table.float_to_pcm_kernel, tier.float_to_pcm_kernel);
  take(table.round_products_kernel, tier.round_products_kernel);
  take(table.overlap_band_kernel, tier.overlap_band_kernel);
  take(table.fft_stages_kernel, tier.fft_stages_kernel);
  take(table.spread_maskers_kernel, tier.spread_maskers_kernel);
  take(table.quantisation_noise_kernel, tier.quantisation_noise_kernel);
  take(table.quantise_limited_kernel, tier.quantise_limited_kernel);
}

// The result is a run of bits from the lowest tier up with no gaps: 0, 1, 3 or 7 on x86.
uint32_t available_tiers(const ProcessorInfo& info, const VectorExtensions& extensions) {
#if QUARTET_ARM64
  (void)extensions;
  return info.valid == 1 ? CPU_TIER_NEON : 0;  // Advanced SIMD belongs to the architecture
#else
  // Each test assumes the one before it, so AVX2 with FMA but without SSE4.1 still yields SSE2
  // alone.
  if (!QUARTET_X86 || info.valid != 1 || info.has_sse2 == 0) return 0;
  if (extensions.has_sse41 == 0) return CPU_TIER_SSE2;
  if (extensions.has_avx2_fma == 0) return CPU_TIER_SSE2 | CPU_TIER_SSE41;
  return CPU_TIERS_ALL;
#endif
}

// Later steps override earlier ones.
KernelTable select_kernels(const ProcessorInfo& info, const VectorExtensions& extensions,
                           uint32_t mask) {
  KernelTable table = GENERIC_KERNELS;
  if (info.valid != 1) return table;
  // Set ahead of the mask test: these two need no vector instructions, so mask 0 keeps them on
  // family 5.
  if (info.family == 5) {
    table.qmf_split_kernel = qmf_split_family5;
    table.qmf_merge_kernel = qmf_merge_family5;
  }
#if QUARTET_X86
  if ((mask & CPU_TIER_SSE2) == 0) return table;
  // The members of the first vector processors, each as its own flag allows.
  if (info.has_mmx) table.qmf_merge_kernel = qmf_merge_fixed16;
  if (info.has_sse) table.qmf_split_kernel = qmf_split_sse;
  const uint32_t tiers = available_tiers(info, extensions) & mask;
  // Bits and tables are paired by index; this checks the lengths only, so the order must be kept
  // equal by hand.
  static_assert(std::size(TIER_KERNELS) == std::size(CPU_TIERS));
  for (std::size_t t = 0; t < std::size(TIER_KERNELS); ++t) {
    // Stops at the first gap: mask 5 (SSE2 and AVX2) on a machine with all tiers installs just the
    // SSE2 table.
    if ((tiers & CPU_TIERS[t].bit) == 0) break;
    climb_tier(table, *TIER_KERNELS[t]);
  }
#elif QUARTET_ARM64
  // NEON has both what the x86 members stand for: four-lane single
  // precision and the 16-bit multiply-accumulate.
  if ((available_tiers(info, extensions) & mask & CPU_TIER_NEON) != 0) {
    climb_tier(table, NEON_KERNELS);
  }
#else
  (void)extensions;
  (void)mask;
#endif
  return table;
}

uint32_t parse_cpu_mask(const char* text) {
  if (text == nullptr || *text == '\0') return CPU_TIERS_ALL;
  if (std::strcmp(text, "generic") == 0) return 0;
  uint32_t below = 0;
  // Bits pile up in climbing order, so "sse4.1" returns 1 | 2 = 3.
  for (const CpuTier& tier : CPU_TIERS) {
    below |= tier.bit;
    if (std::strcmp(text, tier.name) == 0) return below;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  // strtoul accepts a minus sign and wraps the value, hence the explicit test. Text without digits
  // leaves end at its first character, which is not the terminator, so unknown names end here too.
  if (*text == '-' || *end != '\0') return CPU_TIERS_ALL;
  return static_cast<uint32_t>(value) & CPU_TIERS_ALL;
}

}  // namespace quartet
