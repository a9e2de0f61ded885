/*
 * Drives a hosted plug-in through two stress runs and returns each result as a JSON-style var.
 * runStorm builds one Storm whose counters add up across five sample rates. Each segment releases
 * the plug-in, sets a bus layout and learns the latency reported for every quality. It then
 * changes parameters between randomly sized blocks, checks each main-channel output sample, and
 * compares the settled reported latency with an impulse's measured delay. runInstances renders a
 * fixed input through several instances, first one at a time and then all on threads together, and
 * compares the outputs bit for bit.
 */
#include "StormCommand.h"

#include "HostError.h"
#include "HostedPlugin.h"
#include "Vst3ParameterId.h"

#include <array>
#include <cmath>
#include <thread>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;
using juce::AudioChannelSet;

// Far above anything the plug-in may give (+24 dB output gain on full-scale
// input, doubled by the delta signal), far below a blow-up.
constexpr float outputBound = 64.0f;
// Length of each burst of random blocks. At 48000 Hz, stormOfBlocks keeps going until 24000
// samples have passed, so its last block may run past that.
constexpr double stormSeconds = 0.5;

// The var takes reference-counted hold of the new object, so it lives as long as the last var that
// refers to it. A repeated name keeps the later value.
juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();

    for (const auto& [name, value] : properties)
        object->setProperty (name, value);

    return juce::var (object);
}

// The main set serves as both the first input bus and the only output bus; the sidechain is the
// second input bus.
struct StormLayout
{
    const char* name;
    AudioChannelSet main, sidechain;
};

// runStorm starts at seed % 5 and steps one entry per sample rate, so its five rates use each
// layout exactly once.
const StormLayout stormLayouts[] = {
    { "stereo, stereo sidechain", AudioChannelSet::stereo(), AudioChannelSet::stereo() },
    { "mono, mono sidechain", AudioChannelSet::mono(), AudioChannelSet::mono() },
    { "stereo, sidechain disabled", AudioChannelSet::stereo(), AudioChannelSet::disabled() },
    { "mono, sidechain disabled", AudioChannelSet::mono(), AudioChannelSet::disabled() },
    { "mono, stereo sidechain", AudioChannelSet::mono(), AudioChannelSet::stereo() },
};

// A disabled sidechain still takes the second input slot, as an empty bus.
Layout makeLayout (const StormLayout& layout)
{
    Layout result;
    result.inputBuses.add (layout.main);
    result.inputBuses.add (layout.sidechain);
    result.outputBuses.add (layout.main);
    return result;
}

// Noise under two tones, in every channel of the buffer, main and sidechain.
void fillSignal (juce::AudioBuffer<float>& block, juce::int64 position, double sampleRate, juce::Random& random)
{
    // Channel c gets a tone at 700 + 300c Hz (700, 1000, 1300, ...) plus a shared 5200 Hz tone, so
    // each sample stays within 0.65 in magnitude. Time comes from the absolute position, so the
    // tones stay continuous whatever the block sizes.
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto t = (double) (position + i) / sampleRate;
            block.setSample (c, i, 0.3f * (random.nextFloat() - 0.5f)
                                   + 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * (700.0 + 300.0 * c) * t)
                                   + 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 5200.0 * t));
        }
}

class Storm
{
public:
    // The quality and program pointers come from references that findParameter returns, so they
    // stay valid only while the hosted instance keeps those parameters.
    Storm (HostedPlugin& p, juce::int64 seed, int maximumBlock) : plugin (p), random (seed), maximumBlockSize (maximumBlock)
    {
        for (auto* parameter : plugin.getInstance().getParameters())
            parameters.push_back (parameter);

        quality = &plugin.findParameter ("quality");
        program = &plugin.findParameter ("juceProgramParameter");
    }

    juce::var runSegment (double sampleRate, const StormLayout& layout)
    {
        // The plug-in is released before its layout changes. learnLatencies then leaves it
        // prepared at this rate with the top quality.
        plugin.release();

        if (! plugin.setBusesLayout (makeLayout (layout)))
            throw HostError (std::string ("the plug-in refused the layout ") + layout.name);

        learnLatencies (sampleRate);
        // The buffer holds main plus sidechain channels, e.g. mono with a stereo sidechain gives
        // 3. Only the first numMainChannels are checked as output.
        block.setSize (layout.main.size() + layout.sidechain.size(), maximumBlockSize);
        numMainChannels = layout.main.size();

        // Every parameter at once, as when playback starts over automation lanes.
        for (auto* parameter : parameters)
            parameter->setValue (random.nextFloat());
        // Counts every parameter, including quality and the program parameter, but does not add to
        // qualityChanges.
        parameterChanges += (int) parameters.size();

        juce::Array<juce::var> latencyChecks;

        for (int round = 0; round < 2; ++round)
        {
            stormOfBlocks (sampleRate);

            // One more quality change, then blocks keep coming while it settles.
            quality->setValue (random.nextFloat());
            ++qualityChanges;

            // A program change still on its way may land during the
            // measurement; then the plug-in has changed, and it is measured again.
            int reported = 0, measured = -1;
            // If all three attempts fail the check, the values from the last attempt are still
            // reported.
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                reported = settledLatency (sampleRate);
                measured = measureImpulseDelay (reported, sampleRate);

                // measureImpulseDelay has just set mix to 0, so a nonzero value here means a
                // program change reached the plug-in during the measurement.
                if (isSettledAt (reported) && plugin.findParameter ("mix").getValue() == 0.0f)
                    break;
            }

            latencyChecks.add (makeObject ({ { "quality", quality->getValue() },
                                             { "reported", reported },
                                             { "measured", measured } }));
        }

        return makeObject ({ { "sampleRate", sampleRate },
                             { "layout", layout.name },
                             { "latencyChecks", latencyChecks } });
    }

    // These counters add up across every segment, and runStorm reads them directly.
    juce::int64 samples = 0, nonFiniteSamples = 0, samplesOutOfBounds = 0;
    int blocks = 0, parameterChanges = 0, qualityChanges = 0, programChanges = 0;
    float peak = 0.0f;

private:
    // Automation arrives between blocks, from the audio thread: any parameter,
    // with "quality" and the host's program parameter picked more often.
    void stormOfBlocks (double sampleRate)
    {
        const auto length = (juce::int64) (stormSeconds * sampleRate);

        for (juce::int64 position = 0; position < length; ++blocks)
        {
            // One block in three is preceded by 1 to 4 changes. The loop runs exactly n times,
            // because it decrements before testing.
            if (random.nextInt (3) == 0)
            {
                for (int n = 1 + random.nextInt (4); --n >= 0; ++parameterChanges)
                {
                    const auto pick = random.nextInt (8);
                    auto* parameter = pick == 0 ? quality
                                    : pick == 1 ? program
                                                : parameters[(size_t) random.nextInt ((int) parameters.size())];
                    // One value in ten is exactly 0 and one in ten exactly 1, so the range ends
                    // are exercised.
                    const auto edge = random.nextInt (10);
                    parameter->setValue (edge == 0 ? 0.0f : edge == 1 ? 1.0f : random.nextFloat());
                    qualityChanges += parameter == quality ? 1 : 0;
                    programChanges += parameter == program ? 1 : 0;
                }
            }

            const int n = 1 + random.nextInt (maximumBlockSize);
            processChecked (n, position, sampleRate);
            position += n;
        }
    }

    void processChecked (int n, juce::int64 position, double sampleRate)
    {
        // Only the sample count changes, and existing storage is reused where it is large enough.
        // The contents are discarded, since fillSignal overwrites every channel.
        block.setSize (block.getNumChannels(), n, false, false, true);
        fillSignal (block, position, sampleRate, random);
        plugin.process (block);
        checkOutput (n);
    }

    // A non-finite or out-of-bounds sample is counted but never feeds peak, so peak reports only
    // the largest accepted magnitude.
    void checkOutput (int n)
    {
        for (int c = 0; c < numMainChannels; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto sample = block.getSample (c, i);

                if (! std::isfinite (sample))
                    ++nonFiniteSamples;
                else if (std::abs (sample) > outputBound)
                    ++samplesOutOfBounds;
                else
                    peak = juce::jmax (peak, std::abs (sample));
            }

        samples += n;
    }

    // What the host is told at this rate for each quality, activating once for each.
    void learnLatencies (double sampleRate)
    {
        for (int index = 0; index < numQualities; ++index)
        {
            plugin.release();
            plugin.setValue (*quality, (float) index / (float) (numQualities - 1));
            latencyByQuality[(size_t) index] = plugin.prepare (sampleRate, maximumBlockSize);
        }
    }

    // Whether the host has been told the latency of the quality the plug-in has.
    bool isSettledAt (int latency)
    {
        // Maps the normalised value back to an index, e.g. 0.6 × 4 = 2.4 rounds to 2.
        const auto index = juce::roundToInt (quality->getValue() * (float) (numQualities - 1));
        const auto wait = plugin.waitForLatencyChange (-1, 0);
        // All three must agree: the wait reports settled, its latency equals the given one, and
        // that equals the latency learned for the current quality.
        return wait.settled && wait.latency == latency && latency == latencyByQuality[(size_t) index];
    }

    // The plug-in picks up a quality change on its message thread, and a
    // program change may bring another quality; audio keeps running
    // meanwhile, as in a DAW. Settled: the host has been told the latency of
    // the quality the plug-in has, and that has held for a while.
    int settledLatency (double sampleRate)
    {
        // Each pass processes 8 blocks of 1 to 256 samples. settledSince is 0 until a pass finds
        // the latency settled, and any failed check resets it. The latency must hold for 250 ms
        // before it is returned, and after 10 s without that the run fails.
        const auto start = juce::Time::getMillisecondCounter();
        juce::uint32 settledSince = 0;

        for (juce::int64 position = 0;;)
        {
            for (int i = 0; i < 8; ++i)
            {
                const int n = 1 + random.nextInt (256);
                processChecked (n, position, sampleRate);
                position += n;
            }

            const auto now = juce::Time::getMillisecondCounter();
            const auto latency = plugin.waitForLatencyChange (-1, 0).latency;

            if (! isSettledAt (latency))
                settledSince = 0;
            else if (settledSince == 0)
                settledSince = now;
            else if (now - settledSince >= 250)
                return latency;

            if (now - start > 10000)
                throw HostError ("the plug-in's latency never settled after a quality change");

            // The pause gives the message thread time to deliver the plug-in's reports.
            juce::Thread::sleep (2);
        }
    }

    void automate (const juce::String& id, float value)
    {
        plugin.findParameter (id).setValue (value);
    }

    // The dry path alone (mix 0, at unity output gain): the first sample of
    // an impulse's output shows the delay through the plug-in.
    int measureImpulseDelay (int reportedLatency, double sampleRate)
    {
        automate ("mix", 0.0f);
        automate ("bypass", 0.0f);
        automate ("delta", 0.0f);
        automate ("output", 0.5f);

        // Silence long enough for the ramps to arrive and the delay line to empty.
        const auto flushLength = reportedLatency + (int) (0.2 * sampleRate);
        const auto tail = reportedLatency + 2 * maximumBlockSize;
        int measured = -1;

        // Positions run from -flushLength up to tail. The block that spans position 0 gets a unit
        // impulse at index -position, in every channel including the sidechain.
        for (int position = -flushLength; position < tail;)
        {
            // The last block is clipped so that processing ends exactly at tail.
            const int n = juce::jmin (1 + random.nextInt (maximumBlockSize), tail - position);
            block.setSize (block.getNumChannels(), n, false, false, true);
            block.clear();

            if (position <= 0 && position + n > 0)
                for (int c = 0; c < block.getNumChannels(); ++c)
                    block.setSample (c, -position, 1.0f);

            plugin.process (block);
            checkOutput (n);

            // Only channel 0 is searched, for the first sample at or after the impulse above 0.5.
            // measured stays -1 if none appears.
            for (int i = 0; i < n && measured < 0; ++i)
                if (position + i >= 0 && std::abs (block.getSample (0, i)) > 0.5f)
                    measured = position + i;

            position += n;
        }

        return measured;
    }

    HostedPlugin& plugin;
    juce::Random random;
    std::vector<juce::AudioProcessorParameter*> parameters;
    juce::AudioProcessorParameter* quality = nullptr;
    juce::AudioProcessorParameter* program = nullptr;
    static constexpr int numQualities = 5;
    std::array<int, numQualities> latencyByQuality {};
    juce::AudioBuffer<float> block;
    int maximumBlockSize;
    int numMainChannels = 0;
};

//==============================================================================
// The settings that make instance i differ from its neighbours: a program and a quality.
void setUpInstance (HostedPlugin& plugin, int index)
{
    // Programs step by 3 modulo the program count, e.g. with 5 programs instance 2 gets 6 % 5 = 1.
    // Quality cycles through 0, 0.25, 0.5 and 0.75.
    plugin.setProgram (3 * index % plugin.getInstance().getNumPrograms());
    plugin.setValue (plugin.findParameter ("quality"), (float) (index % 4) / 4.0f);
    plugin.prepare (48000.0, 512);
}

// The plug-in always gets a 4-channel, 512-sample block. 48000 is not a multiple of 512, so from
// the last block only 48000 − 93 × 512 = 384 samples are copied. Seeding with index makes the same
// instance get the same noise on every call.
juce::AudioBuffer<float> renderTestInput (HostedPlugin& plugin, int index)
{
    constexpr int length = 48000, blockSize = 512;
    juce::AudioBuffer<float> output (2, length), block (4, blockSize);
    juce::Random random (index);

    for (int position = 0; position < length; position += blockSize)
    {
        fillSignal (block, position, 48000.0, random);
        plugin.process (block);

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, position, block, c, 0, juce::jmin (blockSize, length - position));
    }

    return output;
}

// Compares raw bits using a's shape, so +0 and −0 differ and identical NaNs match.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace

juce::var runStorm (const juce::File& bundle, juce::int64 seed, int maximumBlockSize)
{
    HostedPlugin plugin (bundle);
    Storm storm (plugin, seed, maximumBlockSize);
    juce::Array<juce::var> segments;
    int layoutIndex = (int) (seed % juce::numElementsInArray (stormLayouts));

    for (const auto rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        segments.add (storm.runSegment (rate, stormLayouts[layoutIndex++ % juce::numElementsInArray (stormLayouts)]));

    // Released before the counters are read. The plug-in's parameter list is still read afterwards
    // for hostParameters.
    plugin.release();

    return makeObject ({ { "command", "storm" },
                         { "seed", seed },
                         { "segments", segments },
                         { "hostParameters", (int) plugin.getInstance().getParameters().size() },
                         { "samples", storm.samples },
                         { "blocks", storm.blocks },
                         { "parameterChanges", storm.parameterChanges },
                         { "qualityChanges", storm.qualityChanges },
                         { "programChanges", storm.programChanges },
                         { "nonFiniteSamples", storm.nonFiniteSamples },
                         { "samplesOutOfBounds", storm.samplesOutOfBounds },
                         { "peak", storm.peak } });
}

juce::var runInstances (const juce::File& bundle, int numInstances)
{
    std::vector<std::unique_ptr<HostedPlugin>> plugins;
    // together is sized up front, so each thread writes only its own slot and the vector never
    // resizes while threads run.
    std::vector<juce::AudioBuffer<float>> alone, together ((size_t) numInstances);

    for (int i = 0; i < numInstances; ++i)
    {
        plugins.push_back (std::make_unique<HostedPlugin> (bundle));
        setUpInstance (*plugins.back(), i);
        alone.push_back (renderTestInput (*plugins.back(), i));
        // Preparing again resets the instance after its solo render, so the threaded render starts
        // from the same state.
        plugins.back()->prepare (48000.0, 512); // back to a clean start
    }

    std::vector<std::thread> threads;

    for (int i = 0; i < numInstances; ++i)
        threads.emplace_back ([&, i] { together[(size_t) i] = renderTestInput (*plugins[(size_t) i], i); });

    for (auto& thread : threads)
        thread.join();

    juce::Array<juce::var> same;
    bool instancesDiffer = false;

    for (int i = 0; i < numInstances; ++i)
    {
        same.add (sameSamples (alone[(size_t) i], together[(size_t) i]));
        // Becomes true once any instance's solo output differs from instance 0's, which shows the
        // per-instance settings took effect.
        instancesDiffer = instancesDiffer || (i > 0 && ! sameSamples (alone[0], alone[(size_t) i]));
    }

    for (auto& plugin : plugins)
        plugin->release();

    return makeObject ({ { "command", "instances" },
                         { "instances", numInstances },
                         { "sameAsAlone", same },
                         { "settingsDiffer", instancesDiffer } });
}
