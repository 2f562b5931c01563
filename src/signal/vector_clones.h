#pragma once

// The sample kernels are built for AVX2 as well where the processor has it. No fused
// multiply-add is contracted (ISO mode), so every build gives the same samples.
// ThreadSanitizer's runtime is not up yet when the clone resolvers run, so it gets one.
// Clang cannot clone function templates, so it gets one as well.
#if defined(__SANITIZE_THREAD__) || defined(__clang__)
#define TARNVIK_VECTOR_CLONES
#else
#define TARNVIK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
