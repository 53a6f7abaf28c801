// Hot loops of the kit are built twice with GCC on x86-64: for AVX2 and for the baseline; the
// loader picks the one the processor runs (target_clones). Elsewhere they are built once, and so
// under ThreadSanitizer, whose instrumented clone resolvers would run before its runtime exists.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QYX_KIT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QYX_KIT_VECTOR_CLONES
#endif
