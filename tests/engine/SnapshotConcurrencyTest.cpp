#include "BlockRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace blocktest;

// The spectrum display's timer against the audio thread: every copy the reader
// gets is one whole frame, frames only move forward, and no peak exceeds a
// real sample. scripts/tsan runs this under ThreadSanitizer.
TEST (SnapshotConcurrency, ReaderAlwaysSeesWholeFrames)
{
    SpectralEngine engine;
    engine.prepare (48000.0, 0);

    const int length = 48000;
    Channels audio { sum (whiteNoise (length, 0.3f, 1), sine (length, 1000.0, 48000.0, 0.4f)),
                     sum (whiteNoise (length, 0.3f, 2), sine (length, 3000.0, 48000.0, 0.4f)) };
    float largest = 0.0f;
    for (const auto& channel : audio)
        for (float x : channel)
            largest = std::max (largest, std::abs (x));

    std::atomic<bool> displayRunning { false }, audioDone { false };
    int copies = 0, tornCopies = 0, backwards = 0, peaksTooLarge = 0;

    std::thread display ([&]
    {
        DisplaySnapshot shown;
        auto look = [&]
        {
            const int previous = shown.frameCounter;
            if (engine.copyDisplaySnapshot (shown))
            {
                ++copies;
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
        };

        displayRunning = true;
        while (! audioDone.load())
            look();

        // However the threads were scheduled, the last frame is there to copy.
        look();
    });

    // A thread may start late (under Wine, much later): the audio waits for the reader.
    while (! displayRunning.load())
        std::this_thread::yield();

    Channels noSidechain;
    EngineParams params;
    params.stereo = 1;
    processRange (engine, audio, noSidechain, 0, length, params, { 64 });
    audioDone = true;
    display.join();

    EXPECT_GT (copies, 0);
    EXPECT_EQ (tornCopies, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_EQ (peaksTooLarge, 0);
}
