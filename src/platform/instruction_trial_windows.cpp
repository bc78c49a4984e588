// The trial instructions and their guard: a vectored exception handler (the
// structured exception blocks of the Microsoft compiler are not in GCC) that
// catches any exception raised at a trial instruction and resumes at a
// landing that reports the fault.
#include <windows.h>

#include <cstdint>

#include "platform/instruction_trial.h"
#include "platform/target.h"

#if !QUARTET_X86
#error "the trial instructions are x86 instructions"
#endif

// Each trial is the first instruction of its routine, so that at the fault
// the stack holds just the return address, which the landing returns to.
extern "C" int32_t quartet_trial_packed_or() __asm__("quartet_trial_packed_or");
extern "C" int32_t quartet_trial_refused() __asm__("quartet_trial_refused");
extern "C" const unsigned char quartet_trial_landing[] __asm__("quartet_trial_landing");

__asm__(
    ".text\n"
    ".p2align 4\n"
    "quartet_trial_packed_or:\n"
    "  orps %xmm0, %xmm0\n"
    "  movl $1, %eax\n"
    "  ret\n"
    ".p2align 4\n"
    "quartet_trial_refused:\n"
    "  ud2\n"
    "  movl $1, %eax\n"
    "  ret\n"
    ".p2align 4\n"
    "quartet_trial_landing:\n"
    "  xorl %eax, %eax\n"
    "  ret\n");

namespace quartet {

namespace {

bool is_trial_instruction(const void* address) {
  return address == reinterpret_cast<const void*>(&quartet_trial_packed_or) ||
         address == reinterpret_cast<const void*>(&quartet_trial_refused);
}

LONG CALLBACK trial_guard(EXCEPTION_POINTERS* exception) {
  if (!is_trial_instruction(exception->ExceptionRecord->ExceptionAddress)) {
    return EXCEPTION_CONTINUE_SEARCH;  // not ours: the host's handlers decide
  }
  const auto landing = reinterpret_cast<uintptr_t>(quartet_trial_landing);
#if defined(__x86_64__)
  exception->ContextRecord->Rip = landing;
#else
  exception->ContextRecord->Eip = landing;
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

bool instruction_completes(TrialInstruction trial) {
  // First in line, so that no handler of the host sees the trial's fault.
  void* guard = AddVectoredExceptionHandler(1, trial_guard);
  if (guard == nullptr) return false;  // unguarded, the trial is not risked
  const int32_t completed =
      trial == TrialInstruction::packed_or ? quartet_trial_packed_or() : quartet_trial_refused();
  RemoveVectoredExceptionHandler(guard);
  return completed != 0;
}

}  // namespace quartet
