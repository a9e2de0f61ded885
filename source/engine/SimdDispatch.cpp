#include "SimdDispatch.h"

SimdPath widestSimdPath() noexcept
{
   #if QZ_HAS_AVX2_PATH
    // Also false when the operating system does not save the wide registers.
    if (__builtin_cpu_supports ("avx2"))
        return SimdPath::avx2;
   #endif
    return SimdPath::baseline;
}
