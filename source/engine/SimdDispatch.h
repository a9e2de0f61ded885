#pragma once

// The engine's hot per-bin loops are written once, as always-inline bodies,
// and compiled twice: for baseline x86-64 (SSE2) and, inside functions marked
// QZ_TARGET_AVX2, for AVX2. The CPU picks one at prepare; the bundle itself
// needs nothing newer than baseline x86-64. No FMA is enabled, so both paths
// round every operation alike and render the same bits.
#if (defined (__GNUC__) || defined (__clang__)) && defined (__x86_64__)
 #define QZ_HAS_AVX2_PATH 1
 #define QZ_ALWAYS_INLINE inline __attribute__ ((always_inline))
 #define QZ_TARGET_AVX2 __attribute__ ((target ("avx2")))
#else
 #define QZ_HAS_AVX2_PATH 0
 #define QZ_ALWAYS_INLINE inline
 #define QZ_TARGET_AVX2
#endif

enum class SimdPath
{
    baseline,
    avx2
};

// The widest path this CPU runs.
SimdPath widestSimdPath() noexcept;
