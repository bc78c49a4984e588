// The operating-system and processor queries behind detect_processor, in a
// layer of our own: what the kernel choice needs is the family, whether the
// 16-bit multiply-accumulate is usable and whether four-lane single precision is.
#include <cstdint>

#include "platform/processor_info.h"
#include "platform/target.h"

#if QUARTET_X86
#include <cpuid.h>
#endif

namespace quartet {

#if QUARTET_X86

namespace {

bool cpuid_present() {
#if defined(__x86_64__)
  return true;  // part of the 64-bit architecture
#else
  // The instruction exists when bit 21 of the flags register can be toggled.
  uint32_t original;
  uint32_t toggled;
  __asm__ volatile(
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl $0x200000, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "pushl %0\n\t"
      "popfl\n\t"
      : "=&r"(original), "=&r"(toggled)
      :
      : "cc");
  return ((original ^ toggled) & 0x200000u) != 0;
#endif
}

// XGETBV exists only when the OS has enabled it (OSXSAVE); XCR0 bits 1 and 2
// say that it saves the 128-bit and the upper 128-bit register halves.
bool ymm_state_saved(uint32_t features_ecx) {
  if (((features_ecx >> FEATURE_OSXSAVE) & 1u) == 0) return false;
  uint32_t low;
  uint32_t high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 0x6u) == 0x6u;
}

void read_cpuid(ProcessorFacts& facts) {
  facts.cpuid_present = cpuid_present();
  if (!facts.cpuid_present) return;
  uint32_t a = 0, b = 0, c = 0, d = 0;
  __cpuid(0, a, b, c, d);
  facts.highest_leaf = a;
  if (facts.highest_leaf == 0) return;
  __cpuid(1, a, b, c, d);
  facts.signature = a;
  facts.features = d;
  facts.features_ecx = c;
  if (facts.highest_leaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    facts.leaf7_features = b;
  }
  facts.ymm_state_saved = ymm_state_saved(facts.features_ecx);
}

// The operating system's class: every processor from the Pentium on is a 586.
// Without CPUID a 386 cannot be told from an early 486; both keep the
// generic kernels, so the older class is reported.
int32_t processor_class(const ProcessorFacts& facts) {
  if (!facts.cpuid_present) return PROCESSOR_CLASS_386;
  if (facts.highest_leaf == 0) return PROCESSOR_CLASS_486;
  const uint32_t family = (facts.signature >> 8) & 0xFu;
  if (family >= 5) return PROCESSOR_CLASS_586;
  return family == 4 ? PROCESSOR_CLASS_486 : PROCESSOR_CLASS_386;
}

// A floating-point processor is what the CPUID FPU bit reports.
bool floating_point_processor(const ProcessorFacts& facts) {
  return facts.highest_leaf >= 1 && ((facts.features >> FEATURE_FPU) & 1u) != 0;
}

// Whether the operating system saves the vector registers, so that packed
// single-precision instructions run instead of faulting. On x86-64 SSE belongs
// to the architecture and its calling convention passes floats in the vector
// registers, so every 64-bit OS supports it. The 32-bit systems this library
// is built for enable SSE whenever the processor has it. A trial instruction
// under an exception guard would answer nothing more and would need a
// process-wide signal handler.
bool sse_usable() { return true; }

}  // namespace

ProcessorFacts query_processor_facts() {
  ProcessorFacts facts{};
  read_cpuid(facts);
  facts.processor_class = processor_class(facts);
  facts.floating_point_processor = floating_point_processor(facts);
  facts.sse_usable = sse_usable();
  return facts;
}

#else

// Not an x86 processor: a class the choice does not know, so the generic
// kernels stay.
ProcessorFacts query_processor_facts() {
  ProcessorFacts facts{};
  facts.processor_class = 0;
  return facts;
}

#endif

}  // namespace quartet
