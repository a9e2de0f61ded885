/*
 * Checks the ultra-low-latency short-transform path of SpectralEngine. With depth zero, the
 * rendered output must equal the input delayed by the reported latency. mapReductionToFastBins
 * must turn the main path's per-point reductions into one linear gain per short bin, weighting
 * each point by the main spectrum's power. Within the first main hop, each channel must be shaped
 * by a row of fastGain chosen by the number of detection channels. The fixtures write the engine's
 * internal arrays directly, so each test sets only the state the step under test reads.
 */
#include "BlockRender.h"

#include <gtest/gtest.h>

using namespace blocktest;

namespace
{
// "Ultra low latency" reports the short transform's size and delays by exactly that.
struct ShortLatency
{
    double rate;
    int latency;
};

void PrintTo (const ShortLatency& c, std::ostream* os) { *os << c.rate << " Hz"; }

class FastPathLatency : public ::testing::TestWithParam<ShortLatency> {};

TEST_P (FastPathLatency, IsTheShortTransformAndTheNullTestHolds)
{
    const auto [rate, latency] = GetParam();
    SpectralEngine engine;
    engine.prepare (rate, ultraLowLatencyQuality);
    ASSERT_EQ (engine.getLatencySamples(), latency);

    // Four main-transform lengths at this quality, 4 × 2048 = 8192 samples at 48 kHz, so the
    // output runs well past the start-up delay.
    const int length = 4 * fftSizeFor (rate, ultraLowLatencyQuality);
    const Channels input { sum (whiteNoise (length, 0.3f, 1), sine (length, 1000.0, rate, 0.3f)),
                           whiteNoise (length, 0.3f, 2) };
    EngineParams params;
    // Depth zero should leave the signal untouched, so any difference beyond the latency shift
    // fails the null test.
    params.depth = 0.0f;
    const auto output = render (rate, ultraLowLatencyQuality, input, params, { 100 });
    for (size_t ch = 0; ch < 2; ++ch)
        EXPECT_LE (maxDelayedError (output[ch], input[ch], latency, 0, length), 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Rates, FastPathLatency, ::testing::Values (ShortLatency { 44100.0, 256 },
                                                                     ShortLatency { 48000.0, 256 },
                                                                     ShortLatency { 96000.0, 512 },
                                                                     ShortLatency { 192000.0, 1024 }));

//==============================================================================
// The short bins' gains are the power-weighted RMS of the main reductions
// over the log-axis points each short bin covers.
class FastPathGains : public ::testing::Test
{
protected:
    // Preparing at 48 kHz with the ultra-low-latency quality builds the short-bin tables and gain
    // rows the tests write into.
    void SetUp() override { engine.prepare (48000.0, ultraLowLatencyQuality); }

    void fill (std::vector<float>& values, float value) { std::fill (values.begin(), values.end(), value); }

    // The main spectrum's level at a point, as the weights take it: its power before the logarithm.
    void setLevelDb (size_t point, float db) { engine.mainPooledPower[point] = std::pow (10.0f, db / 10.0f); }
    // Sets every point to one level, e.g. -100 dB becomes a power of 1e-10.
    void fillLevelDb (float db) { fill (engine.mainPooledPower, std::pow (10.0f, db / 10.0f)); }

    SpectralEngine engine;
};

TEST_F (FastPathGains, UniformReductionGivesItsGainWhateverTheWeights)
{
    juce::Random random (3);
    // Random levels between 0 and -80 dB: with one reduction everywhere, the weights must cancel
    // out of the weighted mean.
    for (size_t k = 0; k < (size_t) numLogBins; ++k)
        setLevelDb (k, -80.0f * random.nextFloat());
    fill (engine.channelReductionDb[0], 6.0f);
    fill (engine.channelReductionDb[1], 0.0f);

    // Two detection channels fill both gain rows; 6 dB becomes 10^(-6/20), about 0.501, and 0 dB
    // becomes exactly 1.
    engine.mapReductionToFastBins (2);
    for (int j = 0; j < engine.fastBins; ++j)
    {
        EXPECT_NEAR (engine.fastGain[0][(size_t) j], std::pow (10.0f, -6.0f / 20.0f), 1.0e-6f) << "bin " << j;
        EXPECT_EQ (engine.fastGain[1][(size_t) j], 1.0f) << "bin " << j;
    }
}

TEST_F (FastPathGains, LoudPointsOutweighQuietOnes)
{
    fillLevelDb (-100.0f);
    fill (engine.channelReductionDb[0], 0.0f);
    const auto j = (size_t) 20;
    // One point past the bin's first, and asserted to lie before its last, so the loud point sits
    // inside a bin that also covers quiet points.
    const auto loud = (size_t) engine.fastFirstLogBin[j] + 1;
    ASSERT_LT (loud, (size_t) engine.fastLastLogBin[j]) << "the bin should cover several points";
    setLevelDb (loud, 0.0f);
    // At 0 dB against -100 dB this point's weight is 1e10 times every other point's, so the bin's
    // reduction is close to 12 dB and its gain close to 10^(-12/20), about 0.251.
    engine.channelReductionDb[0][loud] = 12.0f;

    engine.mapReductionToFastBins (1);
    EXPECT_NEAR (engine.fastGain[0][j], std::pow (10.0f, -12.0f / 20.0f), 1.0e-3f);
}

TEST_F (FastPathGains, SilenceTakesThePlainMeanAndOneChannelLeavesTheSecondRow)
{
    // At -300 dB every point counts as silent, and the expected value becomes the plain mean of
    // the points' linear gains rather than a weighted dB figure.
    fillLevelDb (-300.0f);
    fill (engine.channelReductionDb[0], 0.0f);
    // Row 1 is preset so the one-channel call below can be seen to leave it alone.
    fill (engine.fastGain[1], 0.25f);
    const auto j = (size_t) 20;
    const auto first = (size_t) engine.fastFirstLogBin[j];
    const auto last = (size_t) engine.fastLastLogBin[j];
    engine.channelReductionDb[0][first] = 20.0f;

    engine.mapReductionToFastBins (1);
    const float points = (float) (last - first + 1);
    // One point at 20 dB gives a linear gain of 0.1 and the rest give 1; over five points that
    // would be (0.1 + 4) / 5 = 0.82.
    EXPECT_NEAR (engine.fastGain[0][j], (0.1f + points - 1.0f) / points, 1.0e-6f);
    EXPECT_EQ (engine.fastGain[1][j], 0.25f);
}

// Before the first main hop the short path runs with whatever gains it holds:
// row c shapes channel c with two detection channels, row 0 both with one.
TEST (FastPathHop, ChannelsTakeTheirRow)
{
    for (int detectionChannels : { 1, 2 })
    {
        SpectralEngine engine;
        engine.prepare (48000.0, ultraLowLatencyQuality);
        std::fill (engine.fastGain[0].begin(), engine.fastGain[0].end(), 0.5f);
        std::fill (engine.fastGain[1].begin(), engine.fastGain[1].end(), 0.25f);
        // Set directly rather than through params, so the hop uses exactly the preset rows.
        engine.detectionChannels = detectionChannels;

        // Exactly one main hop of input keeps the whole render inside the span the comment above
        // describes.
        const int mainHop = engine.hopSize;
        Channels audio { whiteNoise (mainHop, 0.5f, 4), whiteNoise (mainHop, 0.5f, 5) };
        const auto input = audio;
        Channels noSidechain;
        processRange (engine, audio, noSidechain, 0, mainHop, EngineParams {}, { 1 });

        // With one detection channel, row 0's 0.5 shapes both channels; with two, channel 1 takes
        // row 1's 0.25.
        const float gains[2] = { 0.5f, detectionChannels == 2 ? 0.25f : 0.5f };
        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto expected = input[ch];
            for (auto& x : expected)
                x *= gains[ch];
            // The comparison allows for the short path's 256-sample latency at 48 kHz.
            EXPECT_LE (maxDelayedError (audio[ch], expected, 256, 256, mainHop), 1.0e-5f)
                << detectionChannels << " detection channels, channel " << ch;
        }
    }
}
} // namespace
