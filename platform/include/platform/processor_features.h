// What the processor offers beyond the baseline of its architecture, asked
// at run time so that one build runs on every machine of the architecture.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define COMMON_COLOURS_X86 1

bool processor_has_avx2();

// Compiles a function for processors with AVX2, whatever the build's
// baseline: it may only run where processor_has_avx2() is true. A plain
// loop inlined into such a function is vectorized for AVX2 too.
#define COMMON_COLOURS_AVX2 __attribute__((target("avx2")))

#else
#define COMMON_COLOURS_X86 0
#endif

// NEON is part of the aarch64 baseline: its implementations need no run-time check.
#if defined(__aarch64__)
#define COMMON_COLOURS_AARCH64 1
#else
#define COMMON_COLOURS_AARCH64 0
#endif
