#include "BlockRender.h"

#include <gtest/gtest.h>

using namespace blocktest;

// What the engine does to sound, measured from rendered output against the
// input delayed by the latency: resonances come down, their surroundings stay.
namespace
{
constexpr double rate = 48000.0;
constexpr double resonanceHz = 1000.0;
constexpr int measureOrder = 16; // 1.37 s at 48 kHz

// The amplitude of a sine that stands levelDb above the noise around hz as the
// engine's analyser sees it (a Hann-windowed transform of fftSize samples).
float sineAmplitudeAbove (const std::vector<float>& noise, double hz, int fftSize, double levelDb)
{
    const double size = (double) (1 << measureOrder);
    const double lo = hz / 1.1, hi = hz * 1.1;
    const double bins = std::floor (hi * size / rate) - std::ceil (lo * size / rate) + 1.0;
    const double noiseBinPower = bandPower (noise, 0, measureOrder, rate, lo, hi) / bins * fftSize / size;
    return (float) (4.0 / fftSize * std::sqrt (std::pow (10.0, levelDb / 10.0) * noiseBinPower));
}

// Level change in dB between the input and the output over a band, over the
// last 2^measureOrder input samples that have come out.
double changeDb (const std::vector<float>& output, const std::vector<float>& input, int latency,
                 double loHz, double hiHz)
{
    const int start = (int) output.size() - (1 << measureOrder);
    return decibels (bandPower (output, start, measureOrder, rate, loHz, hiHz)
                     / bandPower (input, start - latency, measureOrder, rate, loHz, hiHz));
}

double resonanceChangeDb (const std::vector<float>& output, const std::vector<float>& input, int latency)
{
    return changeDb (output, input, latency, resonanceHz * 0.985, resonanceHz * 1.015);
}

class BlockSound : public ::testing::TestWithParam<int> {};

TEST_P (BlockSound, SteadyResonanceComesDownWhileNoiseAnOctaveAwayStays)
{
    const int quality = GetParam();
    const int length = 3 * 48000;
    const auto noise = pinkNoise (length, 0.5f, 11);
    const float amplitude = sineAmplitudeAbove (noise, resonanceHz, fftSizeFor (rate, quality), 20.0);
    const Channels input { sum (noise, sine (length, resonanceHz, rate, amplitude)) };

    const auto output = render (rate, quality, input, EngineParams {});
    const int latency = latencyLengthFor (rate, quality);

    EXPECT_LT (changeDb (output[0], input[0], latency, resonanceHz - 3.0, resonanceHz + 3.0), -3.0);
    for (double hz : { resonanceHz / 2.0, resonanceHz * 2.0 })
        EXPECT_NEAR (changeDb (output[0], input[0], latency, hz / 1.12, hz * 1.12), 0.0, 0.5) << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Qualities, BlockSound, ::testing::Values (0, 1, 2, 3, 4));

TEST (BlockSound, ReductionFollowsASweep)
{
    const int length = 5 * 48000;
    const auto noise = pinkNoise (length, 0.5f, 12);
    const int latency = fftSizeFor (rate, 2);
    const float amplitude = sineAmplitudeAbove (noise, resonanceHz, latency, 20.0);

    // Three octaves up from 400 Hz in four seconds, after half a second at 400 Hz.
    std::vector<float> sweep ((size_t) length);
    double phase = 0.0;
    for (size_t i = 0; i < sweep.size(); ++i)
    {
        const double seconds = std::clamp ((double) i / rate - 0.5, 0.0, 4.0);
        phase += twoPi * 400.0 * std::pow (2.0, 0.75 * seconds) / rate;
        sweep[i] = amplitude * (float) std::sin (phase);
    }
    const Channels input { sum (noise, sweep) };
    const auto output = render (rate, 2, input, EngineParams {});

    // The noise does not correlate with the sweep, so projecting the output
    // onto the sweep gives the sweep's gain, window by window.
    const int window = 12000;
    for (int start = 24000 + latency; start + window <= length; start += window)
    {
        double projection = 0.0, energy = 0.0;
        for (int i = start; i < start + window; ++i)
        {
            const double s = sweep[(size_t) (i - latency)];
            projection += output[0][(size_t) i] * s;
            energy += s * s;
        }
        EXPECT_LT (20.0 * std::log10 (projection / energy), -3.0) << "at " << (start - latency) / rate << " s";
    }
}

//==============================================================================
// Which reduction reaches which channel. The resonance sits in one signal; the
// other signal carries only noise around it, and its level there shows whether
// it got the resonance's reduction.
struct LinkCase
{
    const char* name;
    int stereo;
    bool midSideInput;      // resonance in the mid, the probe in the side; else left and right
    bool probeGetsReduction;
};

class BlockStereoLink : public ::testing::TestWithParam<int> {};

TEST_P (BlockStereoLink, ReductionReachesTheChannelsOfItsMode)
{
    const int quality = GetParam();
    const int length = 3 * 48000;
    const int latency = latencyLengthFor (rate, quality);
    const auto noiseA = pinkNoise (length, 0.4f, 13);
    const auto probe = pinkNoise (length, 0.4f, 14);
    const auto tone = sine (length, resonanceHz, rate, sineAmplitudeAbove (noiseA, resonanceHz, fftSizeFor (rate, quality), 20.0));

    const LinkCase cases[] = {
        { "Linked, left and right", 0, false, true },
        { "Unlinked, left and right", 1, false, false },
        { "Linked, mid and side", 0, true, true },
        { "Mid/Side, mid and side", 2, true, false },
    };

    for (const auto& c : cases)
    {
        Channels input;
        if (c.midSideInput)
        {
            std::vector<float> negatedProbe (probe);
            for (auto& x : negatedProbe)
                x = -x;
            const auto mid = sum (noiseA, tone);
            input = { sum (mid, probe), sum (mid, negatedProbe) };
        }
        else
        {
            input = { sum (noiseA, tone), probe };
        }

        EngineParams params;
        params.stereo = c.stereo;
        const auto output = render (rate, quality, input, params);

        std::vector<float> probeOut = output[1];
        if (c.midSideInput)
            for (size_t i = 0; i < probeOut.size(); ++i)
                probeOut[i] = (output[0][i] - output[1][i]) * 0.5f;

        EXPECT_LT (resonanceChangeDb (output[0], input[0], latency), -2.0) << c.name;
        const double probeChange = resonanceChangeDb (probeOut, probe, latency);
        if (c.probeGetsReduction)
            EXPECT_LT (probeChange, -2.0) << c.name;
        else
            EXPECT_NEAR (probeChange, 0.0, 0.5) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Qualities, BlockStereoLink, ::testing::Values (2, 4));

//==============================================================================
// With the sidechain switched on, detection listens to the mean of the
// sidechain's channels and the reduction lands on the main input.
TEST (BlockSidechain, DetectionListensToTheSidechainMean)
{
    const int length = 3 * 48000;
    const int latency = fftSizeFor (rate, 2);
    const Channels input { pinkNoise (length, 0.4f, 15), pinkNoise (length, 0.4f, 16) };
    const auto noise = pinkNoise (length, 0.4f, 17);
    const auto tone = sine (length, resonanceHz, rate, sineAmplitudeAbove (noise, resonanceHz, latency, 20.0));
    std::vector<float> negatedTone (tone);
    for (auto& x : negatedTone)
        x = -x;

    struct Case
    {
        const char* name;
        bool sidechain;
        Channels sidechainChannels;
        bool reduced;
    };
    const Case cases[] = {
        { "two channels", true, { sum (noise, tone), sum (pinkNoise (length, 0.4f, 18), tone) }, true },
        { "one channel", true, { sum (noise, tone) }, true },
        { "two channels cancelling", true, { tone, negatedTone }, false },
        { "switched off", false, { sum (noise, tone), sum (noise, tone) }, false },
    };

    for (const auto& c : cases)
    {
        EngineParams params;
        params.sidechain = c.sidechain;
        const auto output = render (rate, 2, input, params, { 512 }, c.sidechainChannels);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const double change = resonanceChangeDb (output[ch], input[ch], latency);
            if (c.reduced)
                EXPECT_LT (change, -3.0) << c.name << ", channel " << ch;
            else
                EXPECT_NEAR (change, 0.0, 0.5) << c.name << ", channel " << ch;
        }
    }
}

// Without sidechain channels the switch changes nothing, the detector's
// protection and window widths included.
struct SwitchWithoutSidechain { float protect; int stereo; };
void PrintTo (const SwitchWithoutSidechain& c, std::ostream* os) { *os << "protect " << c.protect << ", stereo " << c.stereo; }

class BlockSidechainSwitch : public ::testing::TestWithParam<SwitchWithoutSidechain> {};

TEST_P (BlockSidechainSwitch, ActsAsOff)
{
    const int length = 48000;
    const auto resonance = sine (length, resonanceHz, rate, 0.2f);
    const Channels input { sum (pinkNoise (length, 0.4f, 19), resonance),
                           sum (pinkNoise (length, 0.3f, 23), resonance) };
    EngineParams params;
    params.protect = GetParam().protect;
    params.stereo = GetParam().stereo;
    const auto off = render (rate, 2, input, params);
    params.sidechain = true;
    EXPECT_EQ (render (rate, 2, input, params), off);
}

INSTANTIATE_TEST_SUITE_P (ProtectAndStereo, BlockSidechainSwitch,
                          ::testing::Values (SwitchWithoutSidechain { 0.0f, 0 }, SwitchWithoutSidechain { 0.6f, 0 },
                                             SwitchWithoutSidechain { 1.0f, 0 }, SwitchWithoutSidechain { 0.6f, 1 },
                                             SwitchWithoutSidechain { 1.0f, 1 }, SwitchWithoutSidechain { 0.6f, 2 },
                                             SwitchWithoutSidechain { 1.0f, 2 }));

TEST (BlockSidechain, DisplayStillShowsTheMainInput)
{
    const int length = 48000;
    Channels audio[2];
    Channels sidechain { sum (pinkNoise (length, 0.4f, 20), sine (length, resonanceHz, rate, 0.5f)) };
    SpectralEngine engines[2];
    DisplaySnapshot shown[2];

    for (int i = 0; i < 2; ++i)
    {
        audio[i] = { pinkNoise (length, 0.4f, 21) };
        EngineParams params;
        params.sidechain = i == 1;
        engines[i].prepare (rate, 2);
        processRange (engines[i], audio[i], sidechain, 0, length, params);
        ASSERT_TRUE (engines[i].copyDisplaySnapshot (shown[i]));
    }

    EXPECT_EQ (shown[1].inputDb, shown[0].inputDb);
    EXPECT_GT (shown[1].reducingBins, 0) << "the sidechain's resonance should be reduced";
}
} // namespace
