#include "BlockRender.h"
#include "SimdDispatch.h"

#include <gtest/gtest.h>

#if QZ_HAS_AVX2_PATH
#include <cpuid.h>
#endif

using namespace blocktest;

namespace
{
#if QZ_HAS_AVX2_PATH
// The CPU asked directly: AVX2 in CPUID leaf 7, and the operating system saving
// the wide registers (OSXSAVE, then XCR0's SSE and AVX state bits).
bool cpuRunsAvx2()
{
    unsigned a, b, c, d;
    if (! __get_cpuid (1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
        return false;

    unsigned low, high;
    __asm__ ("xgetbv" : "=a" (low), "=d" (high) : "c" (0));
    if ((low & 6) != 6)
        return false;

    return __get_cpuid_count (7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
}

// The dispatch's own answer comes from the compiler's runtime, which a static
// link on Windows sets up differently: a silent "baseline" would only skip the
// test below.
TEST (SimdPath, WidestIsAvx2WhereTheCpuRunsIt)
{
    EXPECT_EQ (widestSimdPath() == SimdPath::avx2, cpuRunsAvx2());
}
#endif

// The widest SIMD path renders the same bits as baseline x86-64: the same input,
// once with each, through every step of the hop path and of the detector.
struct SimdCase
{
    const char* name;
    int quality;
    int stereo;
    bool sidechain;
};

const SimdCase simdCases[] = {
    { "Low latency, Linked", 0, 0, false },
    { "High, Unlinked", 2, 1, false },
    { "High, Mid/Side, sidechain", 2, 2, true },
    { "Ultra, Linked, sidechain", 3, 0, true },
    { "Ultra low latency, Mid/Side", ultraLowLatencyQuality, 2, false },
    { "Ultra low latency, Unlinked, sidechain", ultraLowLatencyQuality, 1, true },
};

Channels renderOn (SimdPath path, const SimdCase& c, Channels audio, Channels sidechain)
{
    constexpr double rate = 48000.0;
    SpectralEngine engine;
    engine.prepare (rate, c.quality);
    engine.simdPath = path;

    EngineParams params;
    params.stereo = c.stereo;
    params.sidechain = c.sidechain;
    params.density = 0.5f;
    params.squeal = 0.5f;
    params.protect = 0.5f;
    params.focus = 0.3f;
    processRange (engine, audio, sidechain, 0, (int) audio[0].size(), params, { 441, 64, 1000 });
    return audio;
}

TEST (SimdPath, WidestRendersTheSameBitsAsBaseline)
{
    if (widestSimdPath() == SimdPath::baseline)
        GTEST_SKIP() << "this CPU runs the baseline path only";

    constexpr double rate = 48000.0;
    const int length = 40000;
    const Channels input { sum (pinkNoise (length, 0.3f, 1), sine (length, 1000.0, rate, 0.3f)),
                           sum (whiteNoise (length, 0.1f, 2), sine (length, 2500.0, rate, 0.2f)) };
    const Channels sidechain { sum (whiteNoise (length, 0.2f, 3), sine (length, 3000.0, rate, 0.5f)),
                               pinkNoise (length, 0.3f, 4) };

    for (const auto& c : simdCases)
    {
        const auto widest = renderOn (widestSimdPath(), c, input, c.sidechain ? sidechain : Channels {});
        EXPECT_EQ (widest, renderOn (SimdPath::baseline, c, input, c.sidechain ? sidechain : Channels {})) << c.name;
        EXPECT_GT (maxDelayedError (widest[0], input[0], latencyLengthFor (rate, c.quality), 0, length), 0.01f)
            << c.name << ": the input should be reduced, or this shows nothing";
    }
}
} // namespace
