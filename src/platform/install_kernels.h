// Once per process: examine the processor and fill the kernel table
// (kernel_table.h declares the entries the coder calls).
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel_table.h"

namespace quartet {

// Raised by every install_kernels call, never lowered.
extern std::atomic<int32_t> kernel_install_count;

// The environment variable that narrows the tiers, for diagnosis.
inline constexpr const char* CPU_MASK_VARIABLE = "QUARTET_CPU_MASK";

// The table this machine gets under the mask, chosen afresh (what the first
// kernels() call fills the process table with, for the environment's mask).
KernelTable detected_kernels(uint32_t mask);

// The tiers this machine can run, whatever the mask.
uint32_t detected_tiers();

}  // namespace quartet
