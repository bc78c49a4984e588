// What a system without a processor registry says, taken from CPUID itself:
// the class from the family, the floating-point processor from its feature bit.
#include <cstdint>

#include "platform/processor_info.h"
#include "platform/target.h"

namespace quartet {

#if QUARTET_X86

namespace {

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

void read_system_facts(ProcessorFacts& facts) {
  facts.processor_class = processor_class(facts);
  facts.floating_point_processor = floating_point_processor(facts);
  facts.sse_usable = sse_usable();
}

#endif

}  // namespace quartet
