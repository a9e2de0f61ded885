/*
 * Drives a prepared SpectralEngine with generated audio and checks its display snapshot. A frame
 * is published per completed hop unless the display lock is held, a copy hands over only unseen
 * frames, the shown reduction is the larger across detection channels, and the peaks only rise
 * until taken.
 */
#include "BlockRender.h"

#include <gtest/gtest.h>

using namespace blocktest;

namespace
{
class Snapshot : public ::testing::Test
{
protected:
    void SetUp() override { engine.prepare (48000.0, 2); }

    // One channel of noise plus a 1 kHz sine, with a new seed per call; the engine keeps a partial
    // hop between calls, so counts add up across them.
    void processSamples (int count, const EngineParams& params = {})
    {
        Channels audio { sum (whiteNoise (count, 0.3f, seed++), sine (count, 1000.0, 48000.0, 0.5f)) };
        processRange (engine, audio, noSidechain, 0, count, params);
    }

    SpectralEngine engine;
    Channels noSidechain;
    juce::int64 seed = 1;
};

TEST_F (Snapshot, EveryHopPublishesUnlessTheDisplayHoldsTheLock)
{
    const int hop = engine.hopSize;
    processSamples (hop);
    EXPECT_EQ (engine.snapshot.frameCounter, 1);

    // A hop that finds the lock held is dropped, not deferred: the next hop publishes frame 2, not
    // 3.
    engine.displayLock.enter();
    processSamples (hop);
    EXPECT_EQ (engine.snapshot.frameCounter, 1);
    engine.displayLock.exit();

    processSamples (hop);
    EXPECT_EQ (engine.snapshot.frameCounter, 2);
    // One sample short of a fourth hop.
    processSamples (hop - 1);
    EXPECT_EQ (engine.snapshot.frameCounter, 2);
}

TEST_F (Snapshot, CopiesOnlyANewFrame)
{
    processSamples (2 * engine.hopSize);

    DisplaySnapshot shown;
    ASSERT_TRUE (engine.copyDisplaySnapshot (shown));
    EXPECT_EQ (shown.frameCounter, 2);
    EXPECT_EQ (shown.inputDb, engine.snapshot.inputDb);
    EXPECT_EQ (shown.reductionDb, engine.snapshot.reductionDb);
    EXPECT_EQ (shown.fMax, engine.fMax);

    shown.inputDb[0] = 123.0f;
    // frameCounter is still 2, so nothing is copied and the edited bin survives.
    EXPECT_FALSE (engine.copyDisplaySnapshot (shown));
    EXPECT_EQ (shown.inputDb[0], 123.0f) << "an unchanged frame is not copied again";
}

TEST_F (Snapshot, ShowsTheLargerReductionAndCountsPointsAboveHalfADecibel)
{
    auto& rows = engine.channelReductionDb;
    std::fill (rows[0].begin(), rows[0].end(), 0.0f);
    std::fill (rows[1].begin(), rows[1].end(), 0.0f);
    std::fill (engine.mainSpectrumDb.begin(), engine.mainSpectrumDb.end(), -30.0f);
    // Exactly 0.5 dB is not counted; 0.51 is.
    rows[0][100] = 0.5f;
    rows[0][200] = 0.51f;
    rows[1][300] = 3.0f;
    rows[1][200] = 2.0f;

    // One channel reads row 0 only, where bin 200 at 0.51 dB is the one reducing bin.
    engine.publishDisplaySnapshot (1);
    EXPECT_EQ (engine.snapshot.reducingBins, 1);
    EXPECT_EQ (engine.snapshot.reductionDb[300], 0.0f) << "one detection channel shows row 0 only";

    // Two channels take the larger per bin: bin 200 is max (0.51, 2.0) = 2.0 and bin 300 is 3.0,
    // two bins; output is input minus reduction, -30 - 3 = -33.
    engine.publishDisplaySnapshot (2);
    EXPECT_EQ (engine.snapshot.reducingBins, 2);
    EXPECT_EQ (engine.snapshot.reductionDb[200], 2.0f);
    EXPECT_EQ (engine.snapshot.reductionDb[300], 3.0f);
    EXPECT_EQ (engine.snapshot.outputDb[300], -33.0f);
    EXPECT_EQ (engine.snapshot.inputDb[300], -30.0f);
}

// The meters take the peaks by exchange with 0; the engine only ever raises them.
TEST_F (Snapshot, PeaksRiseOnlyAndRestartAfterTheMetersTakeThem)
{
    const int latency = engine.getLatencySamples();
    EngineParams params;
    // Mix 0 passes the dry input delayed by the latency, so each block's output peak is the
    // previous block's input peak.
    params.mix = 0.0f;
    params.stereo = 2;
    auto block = [&] (float left, float right)
    {
        Channels audio { std::vector<float> ((size_t) latency, left), std::vector<float> ((size_t) latency, right) };
        audio[0][10] = std::numeric_limits<float>::quiet_NaN();
        processRange (engine, audio, noSidechain, 0, latency, params);
    };

    block (0.5f, -0.2f);
    EXPECT_EQ (engine.inputPeak.load(), 0.5f) << "measured before mid/side coding, NaN as silence";
    EXPECT_EQ (engine.outputPeak.load(), 0.0f) << "the first latency is silent";

    engine.inputPeak = 0.7f;
    block (0.5f, 0.4f);
    EXPECT_EQ (engine.inputPeak.load(), 0.7f);
    EXPECT_EQ (engine.outputPeak.load(), 0.5f);

    EXPECT_EQ (engine.inputPeak.exchange (0.0f), 0.7f);
    EXPECT_EQ (engine.outputPeak.exchange (0.0f), 0.5f);
    // After the exchange both restart from 0: input takes |-0.5|, output the previous block's max
    // (0.5, 0.4).
    block (0.3f, -0.5f);
    EXPECT_EQ (engine.inputPeak.load(), 0.5f);
    EXPECT_EQ (engine.outputPeak.load(), 0.5f);
}
} // namespace
