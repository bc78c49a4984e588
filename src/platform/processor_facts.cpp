// The operating-system and processor queries behind detect_processor, in a
// layer of our own: what the kernel choice needs is the family, whether the
// 16-bit multiply-accumulate is usable and whether four-lane single precision is.
// CPUID is asked here; what the operating system says comes from the
// system's own file (system_facts_*.cpp).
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

}  // namespace

ProcessorFacts query_processor_facts() {
  ProcessorFacts facts{};
  read_cpuid(facts);
  read_system_facts(facts);
  return facts;
}

#else

// Not an x86 processor: a class the choice does not know, so the x86 members
// stay out (the processor's own tier is chosen from its own facts).
ProcessorFacts query_processor_facts() {
  ProcessorFacts facts{};
  facts.processor_class = 0;
  return facts;
}

#endif

}  // namespace quartet
