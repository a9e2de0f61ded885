#include "BlockRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace blocktest;

// The spectrum display's timer against the audio thread: every copy the reader
// gets is one whole frame, frames only move forward, and no peak exceeds a
// real sample. A hop that finds the reader copying is not shown, as the audio
// thread never waits, so how many copies a busy reader gets is the
// scheduler's choice; once the reader lets go, the next hop reaches it.
// scripts/tsan runs this under ThreadSanitizer.
TEST (SnapshotConcurrency, ReaderAlwaysSeesWholeFrames)
{
    SpectralEngine engine;
    engine.prepare (48000.0, 0);

    const int concurrent = 48000, length = concurrent + engine.hopSize;
    Channels audio { sum (whiteNoise (length, 0.3f, 1), sine (length, 1000.0, 48000.0, 0.4f)),
                     sum (whiteNoise (length, 0.3f, 2), sine (length, 3000.0, 48000.0, 0.4f)) };
    float largest = 0.0f;
    for (const auto& channel : audio)
        for (float x : channel)
            largest = std::max (largest, std::abs (x));

    DisplaySnapshot shown;
    int tornCopies = 0, backwards = 0, peaksTooLarge = 0;
    const auto look = [&]
    {
        const int previous = shown.frameCounter;
        const bool copied = engine.copyDisplaySnapshot (shown);
        if (copied)
        {
            backwards += shown.frameCounter <= previous ? 1 : 0;
            for (size_t k = 0; k < shown.inputDb.size(); ++k)
                if (shown.outputDb[k] != shown.inputDb[k] - shown.reductionDb[k])
                {
                    ++tornCopies;
                    break;
                }
        }

        for (auto* peak : { &engine.inputPeak, &engine.outputPeak })
            peaksTooLarge += peak->exchange (0.0f) > largest ? 1 : 0;
        return copied;
    };

    std::atomic<bool> audioDone { false };
    std::thread display ([&]
    {
        while (! audioDone.load())
            look();
    });

    Channels noSidechain;
    EngineParams params;
    params.stereo = 1;
    processRange (engine, audio, noSidechain, 0, concurrent, params, { 64 });
    audioDone = true;
    display.join();

    const int seen = shown.frameCounter;
    processRange (engine, audio, noSidechain, concurrent, length, params, { 64 });
    EXPECT_TRUE (look()) << "the hop after the reader let go was not published";
    EXPECT_GT (shown.frameCounter, seen);

    EXPECT_EQ (tornCopies, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_EQ (peaksTooLarge, 0);
}
