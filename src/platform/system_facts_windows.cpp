// What Windows says about the processor: its class from GetSystemInfo, the
// floating-point processor from the registry's hardware description, and
// whether SSE runs from one trial instruction under an exception guard.
#include <windows.h>

#include <cstdint>

#include "platform/instruction_trial.h"
#include "platform/processor_info.h"

namespace quartet {

namespace {

// A 64-bit process is told PROCESSOR_AMD_X8664 for every x86-64 processor:
// all of them are of the 586 class and later, whose family CPUID tells.
int32_t processor_class() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  if (info.dwProcessorType == PROCESSOR_AMD_X8664) return PROCESSOR_CLASS_586;
  return static_cast<int32_t>(info.dwProcessorType);
}

constexpr REGSAM READ_ACCESS = 0x20019;  // KEY_READ

// The key exists when the system found a floating-point processor.
bool floating_point_processor() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\FloatingPointProcessor", 0,
                    READ_ACCESS, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

}  // namespace

void read_system_facts(ProcessorFacts& facts) {
  facts.processor_class = processor_class();
  // Only the classes whose CPUID is read go on to the registry.
  if (facts.processor_class == PROCESSOR_CLASS_486 ||
      facts.processor_class == PROCESSOR_CLASS_586) {
    facts.floating_point_processor = floating_point_processor();
  }
  // The trial only where the description would use SSE.
  facts.sse_usable = true;
  ProcessorInfo provisional{};
  describe_processor(facts, &provisional);
  if (provisional.has_sse != 0 || provisional.has_sse2 != 0) {
    facts.sse_usable = instruction_completes(TrialInstruction::packed_or);
  }
}

}  // namespace quartet
