/*
 * Drives a QZSpectralProcessor through prepareToPlay, releaseResources, parameter changes and
 * setStateInformation, either directly or while an AudioThread renders. Each sequence is followed
 * by three checks: processesFinite sees only sane samples on the two main channels;
 * getLatencySamples equals latencyLengthFor at the engine's rate and quality; and impulseDelay
 * measures exactly that many samples. Quality changes and restored states take effect on the
 * message thread, so the tests pump it with runMessageLoopUntil before they read the latency.
 */
#include "EngineSizes.h"
#include "MessageLoop.h"
#include "Parameters.h"
#include "WrapperAudioThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// The host's calls in orders and on threads that hosts really use, and some
// that they should not: after each, the output is finite and an impulse takes
// exactly the latency the host was told.
namespace
{
using namespace wrapperaudio;

// Converts the plain value through the parameter's own range, then sets it through the host path,
// so listeners see the change. The id must name an existing parameter.
void set (QZSpectralProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameterState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The delay of an impulse through the dry path (mix 0), with the latency
// line emptied first; -1 when nothing came out.
int impulseDelay (QZSpectralProcessor& processor)
{
    set (processor, ParamIDs::mix, 0.0f);
    const int latency = processor.getLatencySamples();
    // The leading silence is the latency plus 0.1 s, so whatever the delay line held from earlier
    // processing has passed before the impulse. Example: latency 1024 at 48000 Hz gives 1024 +
    // 4800 = 5824 samples.
    const int flush = latency + (int) (0.1 * processor.engine.getSampleRate());
    juce::AudioBuffer<float> buffer (4, 512);

    // position is the sample count relative to the impulse. Starting at -5824 in steps of 512, the
    // block at position -192 is the one holding sample 0, at index 192.
    for (int position = -flush; position < latency + 1024; position += buffer.getNumSamples())
    {
        buffer.clear();
        if (position <= 0 && position + buffer.getNumSamples() > 0)
            buffer.setSample (0, -position, 1.0f);

        processAsTheWrapper (processor, buffer);

        // Only samples at or after the impulse count. The 0.5 threshold finds the impulse itself
        // and ignores any smaller leftovers, so position + i is the delay in samples.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (position + i >= 0 && std::abs (buffer.getSample (0, i)) > 0.5f)
                return position + i;
    }

    return -1;
}

bool processesFinite (QZSpectralProcessor& processor, int numBlocks)
{
    // The blocks are 333 samples long, which is not a power of two, so they rarely line up with
    // any internal block size.
    juce::AudioBuffer<float> buffer (4, 333);
    for (int b = 0; b < numBlocks; ++b)
    {
        // The sample index is absolute (b * 333 + i), so testSignal continues across blocks
        // instead of restarting in each one. All four channels, sidechain included, are filled.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, testSignal (c, b * buffer.getNumSamples() + i));

        processAsTheWrapper (processor, buffer);

        // Only the two main output channels are checked; the function returns false at the first
        // sample isSane rejects.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! isSane (buffer.getSample (c, i)))
                    return false;
    }
    return true;
}

//==============================================================================
struct Sequence
{
    const char* name;
    std::function<void (QZSpectralProcessor&)> calls;
    double rate; // what the engine must be prepared for at the end
};

void PrintTo (const Sequence& s, std::ostream* os) { *os << s.name; }

// Each lambda leaves the processor in a state the checks then probe. "process before prepare"
// expects the engine at 48000 with no prepareToPlay call at all, and "release then process"
// expects the rate kept after releaseResources.
const Sequence sequences[] = {
    { "process before prepare", [] (QZSpectralProcessor&) {}, 48000.0 },
    { "one rate then another", [] (QZSpectralProcessor& p) { p.prepareToPlay (44100.0, 512); processesFinite (p, 20); p.prepareToPlay (96000.0, 64); }, 96000.0 },
    { "release then process", [] (QZSpectralProcessor& p) { p.prepareToPlay (88200.0, 512); processesFinite (p, 20); p.releaseResources(); }, 88200.0 },
    { "repeated prepare without release", [] (QZSpectralProcessor& p) { for (int i = 0; i < 3; ++i) p.prepareToPlay (192000.0, 4096); }, 192000.0 },
    { "released, prepared at a new rate", [] (QZSpectralProcessor& p) { p.prepareToPlay (192000.0, 512); p.releaseResources(); p.prepareToPlay (44100.0, 2048); }, 44100.0 },
};

class Lifecycle : public ::testing::TestWithParam<Sequence> {};

TEST_P (Lifecycle, LeavesFiniteOutputAndTheTrueLatency)
{
    QZSpectralProcessor processor;
    GetParam().calls (processor);

    EXPECT_TRUE (processesFinite (processor, 50));
    EXPECT_EQ (processor.engine.getSampleRate(), GetParam().rate);
    // Quality 2 is the parameter's default, which none of these sequences changes.
    EXPECT_EQ (processor.getLatencySamples(), latencyLengthFor (GetParam().rate, 2));
    EXPECT_EQ (impulseDelay (processor), processor.getLatencySamples());
}

INSTANTIATE_TEST_SUITE_P (Sequences, Lifecycle, ::testing::ValuesIn (sequences));

//==============================================================================
// The message loop runs meanwhile, as the host's would.
void waitForBlocks (const AudioThread& audio, long count)
{
    // The count is absolute, so callers pass the current blocks value plus how many more blocks
    // they want.
    runMessageLoopUntil ([&] { return audio.blocks.load() >= count; });
}

TEST (LifecycleWhileAudioRuns, QualityChangesReprepareAndReportTheTrueLatency)
{
    QZSpectralProcessor processor;
    processor.prepareToPlay (48000.0, 1024);
    AudioThread audio (processor);

    // The list visits every quality and ends on 4 after a change away from it, so the final
    // impulse check uses quality 4's latency.
    for (int quality : { 0, 3, 4, 1, 2, 4 })
    {
        set (processor, ParamIDs::quality, (float) quality);
        // The new latency appears only after the message thread has re-prepared, so the loop must
        // be pumped until it matches. Five more blocks then make the audio run at that
        // preparation.
        runMessageLoopUntil ([&] { return processor.getLatencySamples() == latencyLengthFor (48000.0, quality); });
        waitForBlocks (audio, audio.blocks.load() + 5);
    }

    audio.stop();
    EXPECT_EQ (audio.badSamples.load(), 0);
    EXPECT_EQ (impulseDelay (processor), latencyLengthFor (48000.0, 4));
}

TEST (LifecycleWhileAudioRuns, StatesRestoredOnTheMessageThread)
{
    // Saved states of presets at different qualities, as a DAW keeps them.
    std::vector<juce::MemoryBlock> states;
    {
        QZSpectralProcessor source;
        for (int i = 0; i < 6; ++i)
        {
            // Program and quality vary together across the six saved states, so restoring them in
            // turn changes both the tabled values and the latency.
            source.setCurrentProgram ((7 * i) % source.getNumPrograms());
            set (source, ParamIDs::quality, (float) (i % numQualities));
            states.emplace_back();
            source.getStateInformation (states.back());
        }
    }

    QZSpectralProcessor processor;
    processor.prepareToPlay (96000.0, 1024);
    AudioThread audio (processor);

    // Three rounds, with three audio blocks after each restore, so every restore lands while audio
    // is running.
    for (int round = 0; round < 3; ++round)
        for (const auto& state : states)
        {
            processor.setStateInformation (state.getData(), (int) state.getSize());
            waitForBlocks (audio, audio.blocks.load() + 3);
        }

    // The last state's quality, once the message thread has re-prepared for it.
    const int quality = (int) processor.rawValues.quality->load();
    runMessageLoopUntil ([&] { return processor.lastQuality == quality; });
    audio.stop();

    EXPECT_EQ (audio.badSamples.load(), 0);
    EXPECT_EQ (processor.getLatencySamples(), latencyLengthFor (96000.0, quality));
    EXPECT_EQ (impulseDelay (processor), processor.getLatencySamples());
}

// Some hosts activate again at a new rate without stopping their audio thread first.
TEST (LifecycleWhileAudioRuns, HostPreparesAtNewRatesWithoutStoppingAudio)
{
    QZSpectralProcessor processor;
    processor.prepareToPlay (48000.0, 1024);
    AudioThread audio (processor);

    for (double rate : { 96000.0, 44100.0, 192000.0, 48000.0, 88200.0 })
    {
        // The call comes from the test thread while AudioThread keeps rendering, and nothing stops
        // the audio first.
        processor.prepareToPlay (rate, 512);
        waitForBlocks (audio, audio.blocks.load() + 5);
    }

    audio.stop();
    EXPECT_EQ (audio.badSamples.load(), 0);
    // The final rate is 88200, at the default quality 2.
    EXPECT_EQ (impulseDelay (processor), latencyLengthFor (88200.0, 2));
}
} // namespace
