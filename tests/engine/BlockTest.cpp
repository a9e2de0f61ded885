/*
 * Renders the spectral engine over synthetic noise-and-tone signals and checks what the host
 * hears: neutral settings leave a pure delay of the reported latency, the delta signal is exactly
 * what processing removes, and bypass crossfades linearly. It also checks that host block sizes do
 * not change a sample, that every stereo mode treats mono the same, and that extra channels and
 * empty calls are left alone. Non-finite samples must do no lasting harm. Most tests compare one
 * render with the delayed input, or with a second render that differs in a single setting, through
 * the render, processRange and maxDelayedError helpers.
 */
#include "BlockRender.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace blocktest;

namespace
{
// Rate and quality for the tests that are not parameterised over them; at these settings several
// tests below take the delay to be 4096 samples.
constexpr double defaultRate = 48000.0;
constexpr int defaultQuality = 2;

// A resonance the detector reacts to, in noise: stereo with different noise per side.
Channels resonantStereo (int length, double rate)
{
    // Seeds 1 and 2 give each side its own noise, and each side carries its own tone (1 kHz left,
    // 2.5 kHz right), so the channels differ and the linked, unlinked and Mid/Side modes see
    // different content.
    return { sum (whiteNoise (length, 0.2f, 1), sine (length, 1000.0, rate, 0.3f)),
             sum (whiteNoise (length, 0.2f, 2), sine (length, 2500.0, rate, 0.2f)) };
}

//==============================================================================
// With nothing to reduce, or with the wet path mixed out, the engine is a delay
// of exactly its latency, at every quality and rate.
struct NullCase
{
    const char* name;
    // Applied to default-constructed parameters; each lambda changes only the fields its case is
    // about.
    std::function<void (EngineParams&)> set;
    float gain;      // expected output = gain x delayed input
    float tolerance; // 0: bit exact
};

// The +6 dB gain 1.9952623 is 10^(6/20). The bypass case also sets a -20 dB output and delta yet
// expects unity gain, so bypass must override both. The delta cases expect silence because nothing
// is removed. Only the mix 0 cases demand bit-exact output.
const NullCase nullCases[] = {
    { "depth 0", [] (EngineParams& p) { p.depth = 0.0f; }, 1.0f, 2.0e-5f },
    { "depth 0, Unlinked", [] (EngineParams& p) { p.depth = 0.0f; p.stereo = 1; }, 1.0f, 2.0e-5f },
    { "depth 0, Mid/Side", [] (EngineParams& p) { p.depth = 0.0f; p.stereo = 2; }, 1.0f, 2.0e-5f },
    { "range 0", [] (EngineParams& p) { p.range = 0.0f; }, 1.0f, 2.0e-5f },
    { "depth 0, output +6 dB", [] (EngineParams& p) { p.depth = 0.0f; p.output = 6.0f; }, 1.9952623f, 4.0e-5f },
    { "mix 0", [] (EngineParams& p) { p.mix = 0.0f; }, 1.0f, 0.0f },
    { "bypass", [] (EngineParams& p) { p.bypass = true; p.output = -20.0f; p.delta = true; }, 1.0f, 1.0e-6f },
    { "delta, depth 0", [] (EngineParams& p) { p.delta = true; p.depth = 0.0f; }, 0.0f, 2.0e-5f },
    { "delta, mix 0", [] (EngineParams& p) { p.delta = true; p.mix = 0.0f; }, 0.0f, 0.0f },
};

struct RateQuality
{
    double rate;
    int quality;
};

// Lets gtest print the parameter as rate and quality in failure messages.
void PrintTo (const RateQuality& c, std::ostream* os) { *os << c.rate << " Hz, quality " << c.quality; }

class BlockNull : public ::testing::TestWithParam<RateQuality> {};

TEST_P (BlockNull, OutputIsTheInputDelayedByTheLatency)
{
    const auto [rate, quality] = GetParam();
    const int latency = latencyLengthFor (rate, quality);
    // Three times the larger of FFT size and latency, so at least two such spans of processed
    // output remain after the delay.
    const int length = 3 * std::max (fftSizeFor (rate, quality), latency);
    const auto input = resonantStereo (length, rate);

    for (const auto& c : nullCases)
    {
        EngineParams params;
        c.set (params);
        // Rendered in blocks of 1000 samples, a size that is not a power of two.
        const auto output = render (rate, quality, input, params, { 1000 });

        for (size_t ch = 0; ch < 2; ++ch)
        {
            // The input times the case's gain; a gain of 0 turns it into silence for the delta
            // cases. maxDelayedError compares it with the output shifted by the latency.
            auto expected = input[ch];
            for (auto& x : expected)
                x *= c.gain;
            EXPECT_LE (maxDelayedError (output[ch], expected, latency, 0, length), c.tolerance)
                << c.name << ", channel " << ch;
        }
    }
}

// Every combination of the four rates and all numQualities qualities, built once by an immediately
// invoked lambda.
INSTANTIATE_TEST_SUITE_P (RatesAndQualities, BlockNull, ::testing::ValuesIn ([] {
    std::vector<RateQuality> cases;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int quality = 0; quality < numQualities; ++quality)
            cases.push_back ({ rate, quality });
    return cases;
}()));

TEST (Block, ReportedLatencyIsTheDelay)
{
    for (int quality = 0; quality < numQualities; ++quality)
    {
        SpectralEngine engine;
        engine.prepare (defaultRate, quality);
        // The latency the host is told must equal latencyLengthFor, the delay the null test
        // measures against.
        EXPECT_EQ (engine.getLatencySamples(), latencyLengthFor (defaultRate, quality));
    }
}

TEST (Block, DeltaIsExactlyWhatTheProcessingRemoves)
{
    const int length = 4 * 4096;
    const auto input = resonantStereo (length, defaultRate);

    for (float mix : { 1.0f, 0.5f })
    {
        EngineParams params;
        params.mix = mix;
        // Both renders share every setting except delta, so the delta render holds what the
        // processed render lost.
        const auto processed = render (defaultRate, defaultQuality, input, params);
        params.delta = true;
        const auto removed = render (defaultRate, defaultQuality, input, params);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            // Processed plus removed must rebuild the input delayed by 4096 samples to within
            // 1e-6, at full and at half mix.
            const auto together = sum (processed[ch], removed[ch]);
            EXPECT_LE (maxDelayedError (together, input[ch], 4096, 0, length), 1.0e-6f) << "mix " << mix;
            // Without this check a render that changed nothing would pass: the processed output
            // must differ from the delayed input by more than 0.01.
            EXPECT_GT (maxDelayedError (processed[ch], input[ch], 4096, 0, length), 0.01f)
                << "the input should be reduced, or this shows nothing";
        }
    }
}

TEST (Block, OutputAtOrBelowMinus100dBIsSilence)
{
    const int length = 3 * 4096;
    for (float outputDb : { -100.0f, -140.0f })
    {
        EngineParams params;
        params.output = outputDb;
        // At or below -100 dB the output gain must give exact zeros, not merely tiny values; the
        // sample largest in magnitude must compare equal to 0.
        const auto output = render (defaultRate, defaultQuality, resonantStereo (length, defaultRate), params);
        for (const auto& channel : output)
            EXPECT_EQ (*std::max_element (channel.begin(), channel.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }), 0.0f)
                << outputDb << " dB";
    }
}

//==============================================================================
// Bypass glides linearly over 20 ms between the processed and the dry signal.
// The processed signal is made silent (output at -100 dB), so the output is the
// delayed input times the ramp.
class BlockBypass : public ::testing::TestWithParam<double> {};

TEST_P (BlockBypass, CrossfadesOver20ms)
{
    const double rate = GetParam();
    // The delay used for the expected signal below is the FFT size at the default quality.
    const int latency = fftSizeFor (rate, defaultQuality);
    // 20 ms rounded down: 882 samples at 44.1 kHz, 960 at 48 kHz, 1920 at 96 kHz.
    const int rampLength = (int) std::floor (0.02 * rate);
    // Bypass switches on after two latencies, when the processed path is running, and 123 samples
    // past that, so the switch does not fall on a multiple of the latency.
    const int switchOn = 2 * latency + 123;
    // Bypass holds for two ramp lengths, so the fade to dry finishes before the fade back starts;
    // the run then goes on for two more ramp lengths.
    const int switchOff = switchOn + 2 * rampLength;
    const int length = switchOff + 2 * rampLength;

    Channels audio { sum (whiteNoise (length, 0.3f, 3), sine (length, 440.0, rate, 0.3f)) };
    const auto input = audio[0];
    Channels noSidechain;
    SpectralEngine engine;
    engine.prepare (rate, defaultQuality);

    EngineParams params;
    // With output at -100 dB the processed path is silent, so the output is only the dry part of
    // the crossfade.
    params.output = -100.0f;
    // Three ranges processed in place by one engine, changing only bypass at the switch points, so
    // its ramp state carries across the calls.
    processRange (engine, audio, noSidechain, 0, switchOn, params);
    params.bypass = true;
    processRange (engine, audio, noSidechain, switchOn, switchOff, params);
    params.bypass = false;
    processRange (engine, audio, noSidechain, switchOff, length, params);

    float worst = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        // Expected dry gain: inside bypass it rises by 1/rampLength per sample from the first
        // bypassed sample and reaches 1 after rampLength samples; after bypass it falls the same
        // way from 1. At 48 kHz, sample switchOn + 479 expects 480 / 960 = 0.5.
        float ramp = 0.0f;
        if (i >= switchOn && i < switchOff)
            ramp = std::min (1.0f, (float) (i - switchOn + 1) / (float) rampLength);
        else if (i >= switchOff)
            ramp = std::max (0.0f, 1.0f - (float) (i - switchOff + 1) / (float) rampLength);

        // Before one latency has passed the output must be zero.
        const float expected = i >= latency ? input[(size_t) (i - latency)] * ramp : 0.0f;
        worst = std::max (worst, std::abs (audio[0][(size_t) i] - expected));
    }
    EXPECT_LE (worst, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Rates, BlockBypass, ::testing::Values (44100.0, 48000.0, 96000.0));

//==============================================================================
TEST (Block, MonoIsTheSameInEveryStereoMode)
{
    const int length = 4 * 4096;
    const Channels input { sum (whiteNoise (length, 0.2f, 4), sine (length, 1000.0, defaultRate, 0.3f)) };

    EngineParams params;
    // One channel only. Linked mode, the default, is the reference, and it must reduce something
    // or the comparison shows nothing.
    const auto linked = render (defaultRate, defaultQuality, input, params);
    ASSERT_GT (maxDelayedError (linked[0], input[0], 4096, 0, length), 0.01f) << "no reduction to compare";

    for (int stereo : { 1, 2 })
    {
        params.stereo = stereo;
        // Unlinked and Mid/Side must give bit-identical mono output.
        EXPECT_EQ (render (defaultRate, defaultQuality, input, params)[0], linked[0]) << "stereo mode " << stereo;
    }
}

TEST (Block, ProcessBeforePrepareOrWithoutAudioChangesNothing)
{
    auto audio = resonantStereo (256, defaultRate);
    const auto original = audio;
    float* channels[2] = { audio[0].data(), audio[1].data() };

    SpectralEngine unprepared;
    // An unprepared engine must leave the audio untouched and report no input peak.
    unprepared.process (channels, 2, nullptr, 0, 256, EngineParams {});
    EXPECT_EQ (audio, original);
    EXPECT_EQ (unprepared.inputPeak.load(), 0.0f);

    SpectralEngine engine;
    engine.prepare (defaultRate, defaultQuality);
    // Prepared, but called with no channels and then with no samples: again nothing may change.
    engine.process (channels, 0, nullptr, 0, 256, EngineParams {});
    engine.process (channels, 2, nullptr, 0, 0, EngineParams {});
    EXPECT_EQ (audio, original);
    EXPECT_EQ (engine.inputPeak.load(), 0.0f);
}

TEST (Block, ChannelsBeyondTheSecondPassUntouched)
{
    Channels audio = resonantStereo (2048, defaultRate);
    audio.push_back (whiteNoise (2048, 0.5f, 9));
    const auto third = audio[2];
    float* channels[3] = { audio[0].data(), audio[1].data(), audio[2].data() };

    SpectralEngine engine;
    engine.prepare (defaultRate, defaultQuality);
    // Three channels go in; the third must come back bit for bit.
    engine.process (channels, 3, nullptr, 0, 2048, EngineParams {});
    EXPECT_EQ (audio[2], third);
}

//==============================================================================
// Block independence: with unchanged parameters the host's block sizes do not
// change a single output sample.
class BlockIndependence : public ::testing::TestWithParam<int> {};

TEST_P (BlockIndependence, OutputDoesNotDependOnBlockSizes)
{
    const int quality = GetParam();
    const int length = 30000;
    const auto input = resonantStereo (length, defaultRate);
    const Channels sidechain { sine (length, 3000.0, defaultRate, 0.5f), whiteNoise (length, 0.3f, 5) };

    // Seed 42 makes the random schedule the same on every run; nextInt (3000) gives 0 to 2999, so
    // sizes run from 1 to 3000.
    juce::Random random (42);
    std::vector<int> randomSizes (200);
    for (auto& size : randomSizes)
        size = 1 + random.nextInt (3000);

    // From single samples to 4096, plus the random mix; each must equal the 512-sample reference
    // exactly, in every stereo mode, with and without the sidechain.
    const std::vector<std::vector<int>> schedules { { 1 }, { 7 }, { 64 }, { 480 }, { 4096 }, randomSizes };

    for (int stereo : { 0, 1, 2 })
    {
        for (bool useSidechain : { false, true })
        {
            EngineParams params;
            params.stereo = stereo;
            params.sidechain = useSidechain;
            const auto reference = render (defaultRate, quality, input, params, { 512 }, sidechain);

            for (const auto& sizes : schedules)
                EXPECT_EQ (render (defaultRate, quality, input, params, sizes, sidechain), reference)
                    << "stereo " << stereo << ", sidechain " << useSidechain << ", first block size " << sizes[0];
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Qualities, BlockIndependence, ::testing::Values (0, 2, 4));

//==============================================================================
// Non-finite samples enter as silence: the output stays finite, and once the
// input is clean again the engine returns to what it would have done.
struct BadSample
{
    const char* name;
    float value;
};

const BadSample badSamples[] = {
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "+Inf", std::numeric_limits<float>::infinity() },
    { "-Inf", -std::numeric_limits<float>::infinity() },
};

// True only when every sample of every channel is finite; stops at the first NaN or infinity.
bool allFinite (const Channels& audio)
{
    for (const auto& channel : audio)
        for (float x : channel)
            if (! std::isfinite (x))
                return false;
    return true;
}

TEST (BlockBadInput, WithoutReductionOutputIsCleanOneLatencyAfterTheBurst)
{
    const int length = 48000;
    // 300 bad samples alternating between channels: even samples hit the left channel, odd ones
    // the right.
    const int burstStart = 20000, burstEnd = 20300;
    const auto clean = resonantStereo (length, defaultRate);

    for (int quality : { defaultQuality, ultraLowLatencyQuality })
    {
        const int latency = latencyLengthFor (defaultRate, quality);
        EngineParams params;
        // Depth 0, so the clean render at the same quality is the reference the dirty render must
        // return to.
        params.depth = 0.0f;
        const auto reference = render (defaultRate, quality, clean, params);

        for (const auto& bad : badSamples)
        {
            auto dirty = clean;
            for (int i = burstStart; i < burstEnd; ++i)
                dirty[(size_t) (i % 2)][(size_t) i] = bad.value;

            const auto output = render (defaultRate, quality, dirty, params);
            EXPECT_TRUE (allFinite (output)) << bad.name;
            // From one latency after the burst ends up to the end, the output must match the clean
            // render within 1e-5, with no shift between them, since both went through the engine.
            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_LE (maxDelayedError (output[ch], reference[ch], 0, burstEnd + latency, length), 1.0e-5f)
                    << bad.name << ", quality " << quality;
        }
    }
}

TEST (BlockBadInput, DetectionRecoversFromBurstsInMainAndSidechain)
{
    // Three seconds at 48 kHz. The burst ends at sample 24100 and the measurement starts 32768
    // samples before the end, at 111232, leaving the averages about 87000 samples, 1.8 s, to
    // recover.
    const int length = 3 * 48000;
    const int burstStart = 24000, burstEnd = 24100;
    const auto clean = resonantStereo (length, defaultRate);
    const Channels cleanSidechain { sum (whiteNoise (length, 0.1f, 6), sine (length, 700.0, defaultRate, 0.4f)) };
    const int measureFrom = length - 32768;

    for (bool throughSidechain : { false, true })
    {
        EngineParams params;
        params.sidechain = throughSidechain;
        const auto reference = render (defaultRate, defaultQuality, clean, params, { 512 }, cleanSidechain);

        for (const auto& bad : badSamples)
        {
            auto dirty = clean;
            auto dirtySidechain = cleanSidechain;
            // The burst goes into the left channel of either the main input or the sidechain,
            // never both.
            for (int i = burstStart; i < burstEnd; ++i)
                (throughSidechain ? dirtySidechain[0] : dirty[0])[(size_t) i] = bad.value;

            const auto output = render (defaultRate, defaultQuality, dirty, params, { 512 }, dirtySidechain);
            EXPECT_TRUE (allFinite (output)) << bad.name;

            // The detector's averages forget the gap within their time constants.
            for (size_t ch = 0; ch < 2; ++ch)
            {
                std::vector<float> difference (output[ch]);
                for (size_t i = 0; i < difference.size(); ++i)
                    difference[i] -= reference[ch][i];
                // Over the measured tail, the power of the difference from the reference between
                // 20 Hz and 20 kHz, relative to the reference's own power there, must stay below
                // -60 dB.
                const double errorDb = decibels (bandPower (difference, measureFrom, 15, defaultRate, 20.0, 20000.0)
                                                 / bandPower (reference[ch], measureFrom, 15, defaultRate, 20.0, 20000.0));
                EXPECT_LT (errorDb, -60.0) << bad.name << (throughSidechain ? " in the sidechain" : " in the input");
            }
        }
    }
}
} // namespace
