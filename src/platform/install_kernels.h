// Once per process: examine the processor and fill the kernel slots.
#pragma once

namespace quartet {

// Installs exactly once; complete before it returns on any thread.
void install_kernels();

}  // namespace quartet
