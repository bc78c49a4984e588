// Which processor-specific code this build carries.
#pragma once

// The x86 vector and fixed-point kernels and the CPUID queries exist only on
// x86.
#if defined(__x86_64__) || defined(__i386__)
#define QUARTET_X86 1
// SSE2 is the x86-64 baseline; a 32-bit build enables it per function only.
#define QUARTET_SSE2_FUNCTION __attribute__((target("sse2")))
#else
#define QUARTET_X86 0
#endif

// The NEON kernels exist on 64-bit ARM, where Advanced SIMD is part of the
// architecture.
#if defined(__aarch64__)
#define QUARTET_ARM64 1
#else
#define QUARTET_ARM64 0
#endif
