// Which processor-specific code this build carries.
#pragma once

// The vector and fixed-point kernels and the CPUID queries exist only on x86;
// elsewhere the kernel table keeps the generic kernels.
#if defined(__x86_64__) || defined(__i386__)
#define QUARTET_X86 1
// SSE2 is the x86-64 baseline; a 32-bit build enables it per function only.
#define QUARTET_SSE2_FUNCTION __attribute__((target("sse2")))
#else
#define QUARTET_X86 0
#endif
