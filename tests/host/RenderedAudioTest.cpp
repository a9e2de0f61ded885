/*
 * Renders synthetic signals through the built bundle with qzhost and measures the files it writes
 * using the blocktest signal and error routines. renderThroughHost is the single route for every
 * test: it writes the input WAV into a scratch folder, runs render with the two paths ahead of the
 * options, and returns the JSON record together with the decoded output. The tests cover null
 * renders across rates and qualities, the reported latency, independence from block sizes, the
 * reduction of a steady tone against pink noise, and recovery after non-finite bursts in the
 * input.
 */
#include "BlockRender.h"
#include "HostTool.h"

#include <limits>

using namespace hosttest;
using blocktest::Channels;

// What a DAW hears from the built bundle: audio rendered through qzhost and
// measured from the files it writes.
namespace
{
// Indexed by NullCase::quality (0 to 4) and passed as the quality text as written, so PrintTo and
// the instantiation depend on this order.
const char* const qualityNames[] = { "Low latency", "Standard", "High", "Ultra", "Ultra low latency" };

// Expects at least one channel, with every channel holding as many samples as the first, because
// each channel is copied at that length.
juce::AudioBuffer<float> toBuffer (const Channels& channels)
{
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, channels[(size_t) c].data(), buffer.getNumSamples());
    return buffer;
}

// Copies one channel into a vector, the form the blocktest measuring routines take.
std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int c)
{
    return { buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples() };
}

// The first sample at which two renders differ in a channel, -1 for none.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int c)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (c, i) != b.getSample (c, i))
            return i;
    return -1;
}

// The two channels use different noise seeds and sine frequencies (1500 Hz and 440 Hz), so a
// swapped or delayed channel cannot match.
Channels testSignal (int length, double rate)
{
    return { blocktest::sum (blocktest::pinkNoise (length, 0.4f, 3), blocktest::sine (length, 1500.0, rate, 0.3f)),
             blocktest::sum (blocktest::whiteNoise (length, 0.2f, 4), blocktest::sine (length, 440.0, rate, 0.4f)) };
}

// The record qzhost printed together with the decoded output file.
struct Render
{
    juce::var record;
    juce::AudioBuffer<float> output;
};

// Renders the input through the bundle at this rate with these options.
Render renderThroughHost (const juce::AudioBuffer<float>& input, double rate, juce::StringArray options)
{
    ScratchFolder scratch;
    writeWav (scratch.file ("in.wav"), input, rate);
    options.insert (0, scratch.file ("out.wav").getFullPathName());
    options.insert (0, scratch.file ("in.wav").getFullPathName());
    // The output is read before return, while the scratch folder still exists; the folder is
    // deleted when scratch goes out of scope.
    Render result { runOnBundle ("render", options), {} };
    result.output = readWav (scratch.file ("out.wav"));
    return result;
}

//==============================================================================
struct NullCase
{
    double rate;
    int quality;
};

// gtest prints the parameter this way in failure messages, for example "48000 Hz, Ultra".
void PrintTo (const NullCase& c, std::ostream* os) { *os << c.rate << " Hz, " << qualityNames[c.quality]; }

// Mix 0 leaves the dry path alone, depth 0 the wet path with nothing to take
// away: either way the host, aligning by the reported latency, gets the input back.
class HostRenderedNull : public ::testing::TestWithParam<NullCase> {};

TEST_P (HostRenderedNull, CompensatedOutputIsTheInput)
{
    const auto [rate, quality] = GetParam();
    // 0.4 s of signal: 17640 samples at 44100 Hz, 76800 at 192000 Hz.
    const int length = (int) (rate * 0.4);
    const auto input = toBuffer (testSignal (length, rate));

    for (const auto* setting : { "mix=0", "depth=0" })
    {
        const auto render = renderThroughHost (input, rate, { "--rate", juce::String (rate), "--compensate",
                                                              "--set-text", juce::String ("quality=") + qualityNames[quality],
                                                              "--set", setting, "--random-blocks", "5", "3000" });
        ASSERT_EQ (render.output.getNumSamples(), length);
        // depth=0 still runs the wet path, so it is allowed 2e-5 of error instead of the dry
        // path's 1e-6.
        const auto tolerance = juce::String (setting) == "mix=0" ? 1.0e-6f : 2.0e-5f;

        // A delay of 0 over the whole file, because --compensate has already removed the latency.
        for (int c = 0; c < 2; ++c)
            EXPECT_LE (blocktest::maxDelayedError (channelOf (render.output, c), channelOf (input, c), 0, 0, length), tolerance)
                << setting << ", latency " << (int) render.record["latencySamples"] << ", channel " << c;
    }
}

// 4 rates × 5 qualities gives 20 cases.
INSTANTIATE_TEST_SUITE_P (RatesAndQualities, HostRenderedNull, ::testing::ValuesIn ([] {
    std::vector<NullCase> cases;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int quality = 0; quality < 5; ++quality)
            cases.push_back ({ rate, quality });
    return cases;
}()));

TEST (HostRenderedLatency, UltraLowLatencyIs256At48kAnd512At96k)
{
    const auto input = toBuffer (testSignal (4800, 48000.0));

    // The expected latency doubles with the rate: 256 samples at 48000 Hz, 512 at 96000 Hz.
    for (const auto& [rate, latency] : { std::pair { 48000.0, 256 }, std::pair { 96000.0, 512 } })
        EXPECT_EQ ((int) renderThroughHost (input, rate, { "--rate", juce::String (rate), "--set-text", "quality=Ultra low latency" })
                       .record["latencySamples"], latency) << rate << " Hz";
}

//==============================================================================
// With the resonances being taken down, the host's block sizes still change no sample.
TEST (HostRenderedBlocks, OutputDoesNotDependOnBlockSizes)
{
    constexpr double rate = 48000.0;
    const auto input = toBuffer (testSignal (24000, rate));
    const juce::StringArray schedules[] = { { "--block", "1" }, { "--block", "7" }, { "--block", "64" },
                                            { "--block", "480" }, { "--block", "4096" }, { "--random-blocks", "11", "4096" } };

    for (const auto* quality : { "quality=High", "quality=Ultra low latency" })
    {
        const juce::StringArray common { "--set-text", quality, "--set-text", "depth=100" };
        // The reference uses qzhost's default block scheduling; every other schedule must match it
        // bit for bit.
        const auto reference = renderThroughHost (input, rate, common).output;

        // schedule is copied on each pass, so appending common below does not pile up across
        // iterations.
        for (auto schedule : schedules)
        {
            schedule.addArray (common);
            const auto output = renderThroughHost (input, rate, schedule).output;
            ASSERT_EQ (output.getNumSamples(), reference.getNumSamples());

            // -1 means no sample differs in that channel.
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (firstDifference (output, reference, c), -1) << quality << ", " << schedule.joinIntoString (" ");
        }
    }
}

//==============================================================================
// A steady sine standing 20 dB above pink noise in the analyser's bins comes
// down by several dB; the noise an octave either side keeps its level.
TEST (HostRenderedSound, SteadyResonanceComesDownWhileNoiseAnOctaveAwayStays)
{
    constexpr double rate = 48000.0, hz = 1000.0;
    constexpr int length = 3 * 48000, order = 16;
    const auto noise = blocktest::pinkNoise (length, 0.5f, 11);

    for (const auto& [quality, analyserSize] : { std::pair { "quality=High", 4096 }, std::pair { "quality=Ultra low latency", 2048 } })
    {
        // Noise power per bin of the measuring transform, scaled to the analyser's bin.
        const double measureBins = std::floor (hz * 1.1 * (1 << order) / rate) - std::ceil (hz / 1.1 * (1 << order) / rate) + 1.0;
        const double noisePerBin = blocktest::bandPower (noise, 0, order, rate, hz / 1.1, hz * 1.1) / measureBins
                                   * analyserSize / (1 << order);
        // The factor 100 is the 20 dB power ratio; 4/analyserSize turns that bin magnitude back
        // into a time-domain sine amplitude.
        const auto amplitude = (float) (4.0 / analyserSize * std::sqrt (100.0 * noisePerBin));
        const auto signal = blocktest::sum (noise, blocktest::sine (length, hz, rate, amplitude));

        const auto output = channelOf (renderThroughHost (toBuffer ({ signal }), rate,
                                                          { "--set-text", quality, "--mono", "--no-sidechain", "--compensate" }).output, 0);
        ASSERT_EQ (output.size(), signal.size()) << quality;

        // Measures the last 65536 of the 144000 samples, starting at 78464, after the reduction
        // has had time to settle.
        const int start = length - (1 << order);
        // The change in band power from input to output, in dB, over the same window.
        const auto changeDb = [&] (double lo, double hi)
        {
            return blocktest::decibels (blocktest::bandPower (output, start, order, rate, lo, hi)
                                        / blocktest::bandPower (signal, start, order, rate, lo, hi));
        };

        // A ±3 Hz band around the tone must drop by more than 3 dB.
        EXPECT_LT (changeDb (hz - 3.0, hz + 3.0), -3.0) << quality;
        // Bands of ±12 % around 500 Hz and 2000 Hz must stay within 0.5 dB.
        for (double octave : { hz / 2.0, hz * 2.0 })
            EXPECT_NEAR (changeDb (octave / 1.12, octave * 1.12), 0.0, 0.5) << quality << ", " << octave << " Hz";
    }
}

//==============================================================================
// NaN and infinities in the host's buffers: every output sample stays finite,
// and from one latency after the burst on the output is that of clean input.
TEST (HostRenderedBadInput, BurstsGiveFiniteOutputAndCleanAudioOneLatencyLater)
{
    constexpr double rate = 48000.0;
    // The 300-sample burst starts at 9000 = 30 × 300, so with 300-sample blocks it fills exactly
    // one host block.
    constexpr int length = 24000, burstStart = 9000, burstEnd = 9300;
    const auto clean = toBuffer (testSignal (length, rate));
    const juce::StringArray options { "--set", "depth=0", "--block", "300" };
    const auto reference = renderThroughHost (clean, rate, options);
    // Latency is taken from the clean render so the comparison window starts where the burst has
    // left the output.
    const int latency = reference.record["latencySamples"];

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        auto dirty = clean;
        // i % 2 alternates the channels, so each channel gets 150 bad samples spread across the
        // burst.
        for (int i = burstStart; i < burstEnd; ++i)
            dirty.setSample (i % 2, i, bad);

        const auto render = renderThroughHost (dirty, rate, options);
        EXPECT_EQ ((int) render.record["outputLevels"]["nonFiniteSamples"], 0) << bad;

        // Only samples from burstEnd + latency to the end must match the clean render; earlier
        // samples only need to stay finite.
        for (int c = 0; c < 2; ++c)
            EXPECT_LE (blocktest::maxDelayedError (channelOf (render.output, c), channelOf (reference.output, c), 0,
                                                   burstEnd + latency, length), 1.0e-5f) << bad << ", channel " << c;
    }
}
} // namespace
