// What the kernel choice needs to know about the processor, and how it is found.
#pragma once

#include <cstdint>

namespace quartet {

struct ProcessorInfo {
  int32_t valid;           // 1 when detection ran; 0 leaves the default kernels
  int32_t family;          // 3, 4 or 5 from the processor class, or the CPUID family; 0 otherwise
  int32_t model;           // CPUID model field, else 0
  int32_t stepping;        // CPUID stepping field, else 0
  int32_t has_mmx;         // MMX together with a floating-point processor
  int32_t has_msr;         // feature bit 5
  int32_t has_tsc;         // feature bit 4
  int32_t family6_or_mmx;  // CPUID family 6 or higher, or MMX
  int32_t has_sse;         // feature bit 25 (only with has_mmx), cleared when the OS refuses SSE
  int32_t has_sse2;        // feature bit 26, under the same conditions
};

// The processor classes the operating system distinguishes.
inline constexpr int32_t PROCESSOR_CLASS_386 = 386;
inline constexpr int32_t PROCESSOR_CLASS_486 = 486;
inline constexpr int32_t PROCESSOR_CLASS_586 = 586;

// CPUID leaf 1 feature bits (EDX).
inline constexpr int32_t FEATURE_FPU = 0;
inline constexpr int32_t FEATURE_TSC = 4;
inline constexpr int32_t FEATURE_MSR = 5;
inline constexpr int32_t FEATURE_MMX = 23;
inline constexpr int32_t FEATURE_SSE = 25;
inline constexpr int32_t FEATURE_SSE2 = 26;

// CPUID leaf 1 feature bits (ECX) and leaf 7 bits (EBX) of the wider tiers.
inline constexpr int32_t FEATURE_FMA = 12;
inline constexpr int32_t FEATURE_SSE41 = 19;
inline constexpr int32_t FEATURE_OSXSAVE = 27;
inline constexpr int32_t FEATURE_AVX = 28;
inline constexpr int32_t FEATURE7_AVX2 = 5;

// The raw answers of the operating system and the processor, before they are
// interpreted; kept apart so that every kind of processor can be described
// without owning one.
struct ProcessorFacts {
  int32_t processor_class;        // 386, 486, 586, or any other value
  bool floating_point_processor;  // a floating-point unit is present
  bool cpuid_present;             // bit 21 of the flags register can be toggled
  uint32_t highest_leaf;          // CPUID leaf 0
  uint32_t signature;             // CPUID leaf 1, EAX: stepping, model, family
  uint32_t features;              // CPUID leaf 1, EDX
  bool sse_usable;                // the OS executes packed single-precision instructions
  uint32_t features_ecx;          // CPUID leaf 1, ECX
  uint32_t leaf7_features;        // CPUID leaf 7 subleaf 0, EBX (0 without leaf 7)
  bool ymm_state_saved;           // the OS saves the 256-bit registers (XCR0 bits 1 and 2)
};

// The tiers above the first vector processors, from the same facts; kept
// apart from ProcessorInfo, whose fields are the established description.
struct VectorExtensions {
  int32_t has_sse41;     // with SSE2
  int32_t has_avx2_fma;  // AVX2 and FMA, with SSE4.1 and the OS saving the 256-bit registers
};

// Asks this machine; cannot fail (missing facilities read as absent).
ProcessorFacts query_processor_facts();

// The operating system's part of the facts, after CPUID filled its own: the
// processor class, the floating-point processor and whether SSE runs. Each
// system has its own (system_facts_posix.cpp, system_facts_windows.cpp).
void read_system_facts(ProcessorFacts& facts);

// Fills all ten fields from the facts.
void describe_processor(const ProcessorFacts& facts, ProcessorInfo* info);

// describe_processor over this machine's facts.
void detect_processor(ProcessorInfo* info);

// The wider tiers the facts allow, given what describe_processor made of them.
void describe_vector_extensions(const ProcessorFacts& facts, const ProcessorInfo& info,
                                VectorExtensions* extensions);

}  // namespace quartet
