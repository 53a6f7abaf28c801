// Hot loops of the kit are built twice with GCC on x86-64: for AVX2 and for the baseline; the
// loader picks the one the processor runs (target_clones). Kernels written with AVX2 or
// AVX-512 intrinsics are chosen at run time the same way (KitHasAvx2, KitHasAvx512). Elsewhere, and under
// ThreadSanitizer (whose run time is not ready when the loader resolves the clones), they are
// built once: QYX_KIT_MULTIVERSION is the one switch for all of it.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QYX_KIT_MULTIVERSION 1
#else
#define QYX_KIT_MULTIVERSION 0
#endif

#if QYX_KIT_MULTIVERSION
#define QYX_KIT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define QYX_KIT_AVX2 __attribute__((target("avx2")))
#else
#define QYX_KIT_VECTOR_CLONES
#define QYX_KIT_AVX2
#endif

namespace qyx::dsp {

// True when the AVX2 kernels are built and the processor runs them.
inline bool KitHasAvx2()
{
#if QYX_KIT_MULTIVERSION
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// True when the AVX-512 kernels are built and the processor runs the instructions they use
// (foundation, byte/word, vector-length, byte permutes).
inline bool KitHasAvx512()
{
#if QYX_KIT_MULTIVERSION
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512vbmi");
#else
    return false;
#endif
}

}  // namespace qyx::dsp
