/*
 * Checks the processor's audio-side behaviour through a fixture that owns one QZSpectralProcessor.
 * It covers how raw parameter values become EngineParams, what latency the processor reports and
 * when a "quality" change re-prepares the engine, and how concurrent prepares from host threads
 * and the message thread settle. It also covers how blocks pass through several bus layouts
 * without allocating or carrying non-finite input forward. Most tests write plain values through
 * set, or store straight into rawValues, then read back engine or processor state. Quality changes
 * take effect only through handleAsyncUpdate or the message loop, and only once a prepare has
 * given the processor a rate.
 */
#include "AllocationCounter.h"
#include "MessageLoop.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace
{
// Used as a host sample rate that prepareToPlay must fall back from.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// gtest builds a new fixture for each test, so parameter changes and prepares never carry over
// between tests.
class ProcessorTest : public ::testing::Test
{
protected:
    // Converts the plain value to the parameter's 0 to 1 range and sets it as a host-notifying
    // change, the same kind of change a host or editor makes.
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Runs makeEngineParams on a default-constructed EngineParams, so the result reflects whatever
    // is currently stored in rawValues.
    EngineParams engineParams()
    {
        EngineParams params;
        return processor.makeEngineParams (params);
    }

    QZSpectralProcessor processor;
};

//==============================================================================
struct MappingCase
{
    const char* name;
    // Picks which atomic in rawValues receives value.
    std::function<std::atomic<float>* (RawParameterValues&)> raw;
    float value;
    // Reads the EngineParams field the value should land in; flags and integer fields are cast to
    // float so one comparison serves every case.
    std::function<float (const EngineParams&)> field;
    float expected;
};

// Percent parameters arrive divided by 100 (25 becomes 0.25), while times, dB, Hz and range pass
// unchanged. Stereo is truncated to an integer (1.9 gives 1), and switches count as on only above
// 0.5 (0.5 is off, 0.51 is on).
TEST_F (ProcessorTest, EngineParamsTakeEachParameterScaledOrFlagged)
{
    using R = RawParameterValues;
    using E = EngineParams;
    const MappingCase cases[] {
        { "depth", [] (R& r) { return r.depth; }, 25.0f, [] (const E& e) { return e.depth; }, 25.0f * 0.01f },
        { "sharpness", [] (R& r) { return r.sharpness; }, 70.0f, [] (const E& e) { return e.sharpness; }, 70.0f * 0.01f },
        { "selectivity", [] (R& r) { return r.selectivity; }, 10.0f, [] (const E& e) { return e.selectivity; }, 10.0f * 0.01f },
        { "range", [] (R& r) { return r.range; }, 20.0f, [] (const E& e) { return e.range; }, 20.0f },
        { "focus", [] (R& r) { return r.focus; }, 30.0f, [] (const E& e) { return e.focus; }, 30.0f * 0.01f },
        { "density", [] (R& r) { return r.density; }, 40.0f, [] (const E& e) { return e.density; }, 40.0f * 0.01f },
        { "perceptual", [] (R& r) { return r.perceptual; }, 80.0f, [] (const E& e) { return e.curve.earWeight; }, 80.0f * 0.01f },
        { "perceptual at 0", [] (R& r) { return r.perceptual; }, 0.0f, [] (const E& e) { return e.curve.earWeight; }, 0.0f },
        { "transient", [] (R& r) { return r.transient; }, 55.0f, [] (const E& e) { return e.transient; }, 55.0f * 0.01f },
        { "attack", [] (R& r) { return r.attack; }, 12.0f, [] (const E& e) { return e.attack; }, 12.0f },
        { "release", [] (R& r) { return r.release; }, 300.0f, [] (const E& e) { return e.release; }, 300.0f },
        { "mix", [] (R& r) { return r.mix; }, 50.0f, [] (const E& e) { return e.mix; }, 50.0f * 0.01f },
        { "output", [] (R& r) { return r.output; }, -6.0f, [] (const E& e) { return e.output; }, -6.0f },
        { "tilt", [] (R& r) { return r.tilt; }, 1.5f, [] (const E& e) { return e.curve.tilt; }, 1.5f },
        { "lowcut", [] (R& r) { return r.lowcut; }, 100.0f, [] (const E& e) { return e.curve.lowcut; }, 100.0f },
        { "highcut", [] (R& r) { return r.highcut; }, 8000.0f, [] (const E& e) { return e.curve.highcut; }, 8000.0f },
        { "stereo 2", [] (R& r) { return r.stereo; }, 2.0f, [] (const E& e) { return (float) e.stereo; }, 2.0f },
        { "stereo truncated", [] (R& r) { return r.stereo; }, 1.9f, [] (const E& e) { return (float) e.stereo; }, 1.0f },
        { "sidechain at 0.5", [] (R& r) { return r.sidechain; }, 0.5f, [] (const E& e) { return (float) e.sidechain; }, 0.0f },
        { "sidechain on", [] (R& r) { return r.sidechain; }, 1.0f, [] (const E& e) { return (float) e.sidechain; }, 1.0f },
        { "delta just above 0.5", [] (R& r) { return r.delta; }, 0.51f, [] (const E& e) { return (float) e.delta; }, 1.0f },
        { "bypass on", [] (R& r) { return r.bypass; }, 1.0f, [] (const E& e) { return (float) e.bypass; }, 1.0f },
        { "squeal", [] (R& r) { return r.squeal; }, 20.0f, [] (const E& e) { return e.squeal; }, 20.0f * 0.01f },
        { "protect", [] (R& r) { return r.protect; }, 60.0f, [] (const E& e) { return e.protect; }, 60.0f * 0.01f },
    };
    for (const auto& c : cases)
    {
        // Stores straight into the raw atomic, bypassing the parameter's range and snapping, so
        // values such as 1.9 or 0.51 reach makeEngineParams unrounded; values left from earlier
        // cases stay stored, and each case reads only its own field.
        c.raw (processor.rawValues)->store (c.value);
        EXPECT_EQ (c.field (engineParams()), c.expected) << c.name;
    }
}

// Mode values round to the nearest integer with ties to even, and only 1 ("On") passes the band's
// gain through: 0.5 rounds to 0 and 1.5 to 2, both giving 0 dB, while 1.4 rounds to 1 and
// contributes. Frequency and Q pass for every mode.
TEST_F (ProcessorTest, OnlyBandsThatAreOnAddGainButAllKeepFrequencyAndQ)
{
    const std::tuple<float, const char*, bool> modes[] {
        { 0.0f, "Off", false }, { 1.0f, "On", true }, { 2.0f, "Bypassed", false },
        { 0.5f, "0.5 rounds to even", false }, { 1.4f, "1.4", true }, { 1.5f, "1.5 rounds to even", false },
    };
    for (const auto& [mode, name, contributes] : modes)
    {
        // Each band gets distinct values (band 3: 1002 Hz, -5 dB, Q 2.5), so a swapped index
        // shows.
        for (size_t i = 0; i < 8; ++i)
        {
            processor.rawValues.bandFreq[i]->store (1000.0f + (float) i);
            processor.rawValues.bandGain[i]->store (-3.0f - (float) i);
            processor.rawValues.bandQ[i]->store (2.0f + (float) i * 0.25f);
            processor.rawValues.bandMode[i]->store (mode);
        }
        const auto curve = engineParams().curve;
        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ (curve.bandFreq[i], 1000.0f + (float) i) << name;
            EXPECT_EQ (curve.bandQ[i], 2.0f + (float) i * 0.25f) << name;
            EXPECT_EQ (curve.bandGain[i], contributes ? -3.0f - (float) i : 0.0f) << name;
        }
    }
}

//==============================================================================
TEST_F (ProcessorTest, ReportsTheEngineLatencyFromConstruction)
{
    // Before any prepare the processor reports the default quality's latency at 48 kHz: 4096
    // samples, about 85.33 ms, with no tail.
    EXPECT_EQ (processor.getLatencySamples(), 4096);
    EXPECT_EQ (processor.engine.getLatencySamples(), 4096);
    EXPECT_DOUBLE_EQ (processor.getLatencyMs(), 4096 * 1000.0 / 48000.0);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

// Without a prepared rate, handleAsyncUpdate applies nothing: latency stays 4096 and lastQuality
// stays -1 until prepareToPlay, which then uses quality 0 at 44.1 kHz for 1024 samples.
TEST_F (ProcessorTest, QualityChangeBeforePrepareWaitsForTheHostsRate)
{
    set ("quality", 0.0f);
    processor.handleAsyncUpdate();
    EXPECT_EQ (processor.getLatencySamples(), 4096);
    EXPECT_EQ (processor.lastQuality, -1);

    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 1024);
    EXPECT_EQ (processor.engine.getSampleRate(), 44100.0);
}

// One quality change: the rate to prepare at, the new quality, whether it is set from a thread
// other than the test's, and the latency expected once the message loop has applied it.
struct QualityChange
{
    double sampleRate;
    float quality;
    bool fromAnotherThread;
    int latency;
};

class QualityChanges : public ProcessorTest, public ::testing::WithParamInterface<QualityChange> {};

// Automation may set "quality" on the audio thread; the message loop then re-prepares.
TEST_P (QualityChanges, ReachTheHostOnceTheMessageLoopRuns)
{
    const auto c = GetParam();
    processor.prepareToPlay (c.sampleRate, 512);
    const int latencyBefore = processor.getLatencySamples();

    // The thread is joined before checking, so the change is complete but the message loop has not
    // yet acted on it.
    if (c.fromAnotherThread)
        std::thread ([this, &c] { set ("quality", c.quality); }).join();
    else
        set ("quality", c.quality);

    // Setting the parameter alone must not re-prepare; latency may move only inside the message
    // loop.
    EXPECT_EQ (processor.getLatencySamples(), latencyBefore) << "re-prepared before the message loop ran";
    runMessageLoopUntil ([this, &c] { return processor.getLatencySamples() == c.latency; });
    EXPECT_EQ (processor.engine.getLatencySamples(), c.latency);
    EXPECT_EQ (processor.engine.getSampleRate(), c.sampleRate);
    // lastQuality records the applied quality as an integer.
    EXPECT_EQ (processor.lastQuality, (int) c.quality);
    EXPECT_FALSE (processor.isSuspended());
}

// Latency follows quality and rate: quality 0 gives 1024 at 44.1 or 48 kHz, quality 4 at 44.1 kHz
// gives 256, and quality 3 at 96 kHz gives 16384.
INSTANTIATE_TEST_SUITE_P (Processor, QualityChanges, ::testing::Values (
    QualityChange { 48000.0, 0.0f, false, 1024 },
    QualityChange { 48000.0, 0.0f, true, 1024 },
    QualityChange { 96000.0, 3.0f, true, 16384 },
    QualityChange { 44100.0, 4.0f, false, 256 }));

// The host may activate from its own thread while the message thread re-prepares.
TEST_F (ProcessorTest, ConcurrentPreparesLeaveEngineAndReportInAgreement)
{
    // Three host threads prepare 20 times each at different rates while this thread changes
    // quality and applies it directly, so prepares and re-prepares interleave.
    const double rates[] { 44100.0, 96000.0, 48000.0 };
    std::vector<std::thread> hosts;
    for (double rate : rates)
        hosts.emplace_back ([this, rate]
        {
            for (int i = 0; i < 20; ++i)
                processor.prepareToPlay (rate, 512);
        });

    for (int i = 0; i < 20; ++i)
    {
        // Cycles quality through 0, 1 and 2; the last pass, i = 19, sets 1.
        set ("quality", (float) (i % 3));
        processor.handleAsyncUpdate();
    }
    for (auto& host : hosts)
        host.join();

    // Whichever rate was prepared last, the engine's latency must match the last applied quality
    // at that rate, doubled above 72 kHz. For example, quality 1 at 96 kHz gives 2048 × 2 = 4096.
    // The processor's report and stored rate must agree with the engine.
    const double rate = processor.engine.getSampleRate();
    const int factor = rate > 72000.0 ? 2 : 1;
    const int latencyByQuality[] { 1024, 2048, 4096 };
    EXPECT_EQ (processor.engine.getLatencySamples(), latencyByQuality[processor.lastQuality] * factor);
    EXPECT_EQ (processor.getLatencySamples(), processor.engine.getLatencySamples());
    EXPECT_EQ (processor.currentSampleRate, rate);
}

// A host thread that prepares while the message thread is inside a re-prepare
// (here: inside its latency report) waits until the re-prepare is done.
TEST_F (ProcessorTest, PrepareWaitsForAReprepareInProgress)
{
    // Listener that, on the first latency change, starts a host thread preparing at 96 kHz, waits
    // until that thread has started, then notes whether its prepare already finished while the
    // report is still running.
    struct HostPreparingMeanwhile : juce::AudioProcessorListener
    {
        explicit HostPreparingMeanwhile (QZSpectralProcessor& p) : processor (p) {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Only the first latency report starts a thread; later reports, including any from the
            // host thread's own prepare, return at once.
            if (! details.latencyChanged || host.joinable())
                return;

            host = std::thread ([this]
            {
                hostStarted = true;
                processor.prepareToPlay (96000.0, 512);
                hostDone = true;
            });

            // Spinning until hostStarted ensures the host thread has reached its prepare before
            // hostDone is read.
            while (! hostStarted.load())
                std::this_thread::yield();
            hostDoneDuringReport = hostDone.load();
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        QZSpectralProcessor& processor;
        std::thread host;
        std::atomic<bool> hostStarted { false }, hostDone { false };
        bool hostDoneDuringReport = false;
    };

    processor.prepareToPlay (48000.0, 512);
    HostPreparingMeanwhile host (processor);
    processor.addListener (&host);

    // Quality 0 moves latency from 4096 to 1024, so the listener fires inside this re-prepare.
    set ("quality", 0.0f);
    processor.handleAsyncUpdate();
    ASSERT_TRUE (host.host.joinable());
    host.host.join();
    processor.removeListener (&host);

    // The host prepare must not finish during the report, and it runs last: 96 kHz with quality 0
    // gives 1024 × 2 = 2048.
    EXPECT_FALSE (host.hostDoneDuringReport);
    EXPECT_EQ (processor.engine.getSampleRate(), 96000.0);
    EXPECT_EQ (processor.getLatencySamples(), 2048);
}

// NaN, zero, negative and too-low rates all fall back to 48 kHz with the default 4096-sample
// latency, and a silent block stays silent.
TEST_F (ProcessorTest, UnusableHostRatesPrepareFor48k)
{
    for (double rate : { nan, 0.0, -44100.0, 1000.0 })
    {
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.engine.getSampleRate(), 48000.0) << rate;
        EXPECT_EQ (processor.getLatencySamples(), 4096) << rate;
        EXPECT_DOUBLE_EQ (processor.getLatencyMs(), 4096 * 1000.0 / 48000.0) << rate;

        juce::AudioBuffer<float> buffer (4, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f) << rate;
    }
}

//==============================================================================
using Set = juce::AudioChannelSet;

// One layout to run: the main and sidechain channel sets, the block size, and the sidechain
// switch, which may be on even when the sidechain bus is disabled.
struct BlockCase
{
    const char* name;
    Set main, sidechain;
    int blockSize;
    bool sidechainSwitch;
};

// Lets gtest print a case by its name.
void PrintTo (const BlockCase& c, std::ostream* os) { *os << c.name; }

class Blocks : public ProcessorTest, public ::testing::WithParamInterface<BlockCase> {};

// Sine whose frequency grows with the channel number, so swapped or mixed channels show as large
// errors.
float testSignal (int channel, int sample)
{
    return 0.5f * std::sin (0.013f * (float) (sample + 1) * (float) (channel + 1));
}

// With bypass on the engine plays the dry input delayed by the reported latency,
// so the processor's channel routing shows exactly in the output.
TEST_P (Blocks, PassMainChannelsInPlaceWithoutAllocating)
{
    const auto c = GetParam();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.main);
    layout.inputBuses.add (c.sidechain);
    layout.outputBuses.add (c.main);
    // The layout has main and sidechain inputs and one main output; the buffer carries all input
    // channels, main first.
    ASSERT_TRUE (processor.setBusesLayout (layout));

    set ("quality", 0.0f);
    set ("bypass", 1.0f);
    set ("sidechain", c.sidechainSwitch ? 1.0f : 0.0f);
    // Quality and bypass are set before prepareToPlay; quality 0 at 48 kHz must give 1024 samples
    // of latency.
    processor.prepareToPlay (48000.0, 512);
    const int latency = processor.getLatencySamples();
    ASSERT_EQ (latency, 1024);

    const int numMain = c.main.size();
    const int numChannels = numMain + c.sidechain.size();
    // Runs 3000 samples past the latency. With the 4096 block a single block covers this, and its
    // first 1024 output samples are expected to be silent.
    const int length = latency + 3000;
    juce::AudioBuffer<float> block (numChannels, c.blockSize);
    juce::MidiBuffer midi;
    long allocations = 0;
    float largestError = 0.0f;

    for (int start = 0; start < length; start += c.blockSize)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < c.blockSize; ++i)
                block.setSample (ch, i, ch < numMain ? testSignal (ch, start + i) : 0.9f);

        {
            // Counts only allocations made inside processBlock.
            ScopedAllocationCounter counter;
            processor.processBlock (block, midi);
            allocations += counter.count();
        }

        for (int ch = 0; ch < numMain; ++ch)
            for (int i = 0; i < c.blockSize; ++i)
            {
                const int n = start + i;
                // Bypassed output is the input delayed by exactly latency samples, with zeros
                // before that.
                const float expected = n >= latency ? testSignal (ch, n - latency) : 0.0f;
                largestError = std::max (largestError, std::abs (block.getSample (ch, i) - expected));
            }
    }

    EXPECT_EQ (allocations, 0);
    // The tolerance allows only float round-off.
    EXPECT_LT (largestError, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Processor, Blocks, ::testing::Values (
    BlockCase { "one sample a block", Set::stereo(), Set::stereo(), 1, true },
    BlockCase { "mono in and out", Set::mono(), Set::disabled(), 256, false },
    BlockCase { "sidechain disabled but switched on", Set::stereo(), Set::disabled(), 256, true },
    BlockCase { "stereo sidechain on a mono main bus", Set::mono(), Set::stereo(), 256, true },
    BlockCase { "block larger than prepared", Set::stereo(), Set::stereo(), 4096, true }),
    [] (const auto& testInfo) { return juce::String (testInfo.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz").toStdString(); });

// NaN and both infinities in one block must not poison later output: after more than three
// latencies of ordinary signal, the last block's first two channels must be finite.
TEST_F (ProcessorTest, NonFiniteInputLeavesLaterAudioClean)
{
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (4, 512);
    juce::MidiBuffer midi;

    block.clear();
    block.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    block.setSample (1, 20, std::numeric_limits<float>::infinity());
    block.setSample (2, 30, -std::numeric_limits<float>::infinity());
    processor.processBlock (block, midi);

    const int latency = processor.getLatencySamples();
    bool lastBlockFinite = false;
    // At 48 kHz with default quality the bound is 3 × 4096 + 4096 = 16384, so blocks start at 512
    // through 15872.
    for (int start = 512; start < 3 * latency + 4096; start += 512)
    {
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, testSignal (ch, start + i));
        processor.processBlock (block, midi);

        // Reset for each block, so only the final block decides the result.
        lastBlockFinite = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                lastBlockFinite = lastBlockFinite && std::isfinite (block.getSample (ch, i));
    }
    EXPECT_TRUE (lastBlockFinite);
}
}
