// Once per process: examine the processor and fill the kernel slots.
#pragma once

#include <atomic>
#include <cstdint>

namespace quartet {

// Raised by every install_kernels call, never lowered.
extern std::atomic<int32_t> kernel_install_count;

// Only the first call in the process fills the slots, and every call returns
// after that filling is complete, on whichever thread it ran.
void install_kernels();

}  // namespace quartet
