#include "BlockRender.h"

#include <gtest/gtest.h>

using namespace blocktest;

namespace
{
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
