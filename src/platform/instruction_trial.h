// One instruction tried under an exception guard: the way a system that may
// not save the vector registers is asked whether SSE runs (Windows).
#pragma once

namespace quartet {

enum class TrialInstruction {
  packed_or,  // orps xmm0, xmm0: completes where the system runs SSE
  refused,    // ud2: refused by every processor, with the illegal-instruction
              // exception that SSE raises on a system that does not save its
              // registers; how the guard is tried
};

// True when the instruction completed, false when it raised an exception;
// the exception is caught and goes no further, and the guard is removed again.
bool instruction_completes(TrialInstruction trial);

}  // namespace quartet
