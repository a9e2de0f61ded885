/*
 * Hosts the spectral engine as a JUCE plugin with a main bus and an optional sidechain input. The
 * constructor caches an atomic pointer for every parameter, and each processBlock turns those
 * values into a fresh EngineParams. A quality change rebuilds the engine without touching the
 * audio thread. parameterChanged only sets an atomic flag, and a 50 ms message-thread timer picks
 * it up and calls handleAsyncUpdate. That call re-prepares under the same recursive lock as
 * prepareToPlay, with processing suspended, and then reports the new latency.
 */
#include "PluginProcessor.h"

#include "Parameters.h"
#include "PluginEditor.h"

namespace
{
// How often the message thread looks for a "quality" change.
constexpr int qualityPollIntervalMs = 50;
}

// The main input and output and the sidechain input all start as stereo and enabled.
// isBusesLayoutSupported decides which other layouts a host may pick.
QZSpectralProcessor::QZSpectralProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, "QZSpectralProcessor", createParameterLayout())
{
    // Each ID must match one made by createParameterLayout. Otherwise the cached pointer is null,
    // and it is dereferenced on every block.
    const auto raw = [this] (const juce::String& id) { return parameterState.getRawParameterValue (id); };

    rawValues.depth = raw (ParamIDs::depth);
    rawValues.sharpness = raw (ParamIDs::sharpness);
    rawValues.selectivity = raw (ParamIDs::selectivity);
    rawValues.range = raw (ParamIDs::range);
    rawValues.focus = raw (ParamIDs::focus);
    rawValues.density = raw (ParamIDs::density);
    rawValues.perceptual = raw (ParamIDs::perceptual);
    rawValues.transient = raw (ParamIDs::transient);
    rawValues.attack = raw (ParamIDs::attack);
    rawValues.release = raw (ParamIDs::release);
    rawValues.mix = raw (ParamIDs::mix);
    rawValues.output = raw (ParamIDs::output);
    rawValues.tilt = raw (ParamIDs::tilt);
    rawValues.lowcut = raw (ParamIDs::lowcut);
    rawValues.highcut = raw (ParamIDs::highcut);
    rawValues.stereo = raw (ParamIDs::stereo);
    rawValues.quality = raw (ParamIDs::quality);
    rawValues.sidechain = raw (ParamIDs::sidechain);
    rawValues.delta = raw (ParamIDs::delta);
    rawValues.bypass = raw (ParamIDs::bypass);
    rawValues.squeal = raw (ParamIDs::squeal);
    rawValues.protect = raw (ParamIDs::protect);

    for (size_t i = 0; i < 8; ++i)
    {
        rawValues.bandFreq[i] = raw (ParamIDs::bandFreq[i]);
        rawValues.bandGain[i] = raw (ParamIDs::bandGain[i]);
        rawValues.bandQ[i] = raw (ParamIDs::bandQ[i]);
        rawValues.bandMode[i] = raw (ParamIDs::bandMode[i]);
    }

    // Only quality needs a listener, because it rebuilds the engine. Every other parameter is read
    // fresh on each block.
    parameterState.addParameterListener (ParamIDs::quality, this);

    // Ready before the host's first prepareToPlay; currentSampleRate stays 0
    // so that a quality change waits for the host's rate.
    engine.prepare (48000.0, readQuality());
    reportLatency();

    startTimer (qualityPollIntervalMs);
}

QZSpectralProcessor::~QZSpectralProcessor()
{
    // The timer is stopped before anything else, so no tick calls handleAsyncUpdate while members
    // are being destroyed.
    stopTimer();
    parameterState.removeParameterListener (ParamIDs::quality, this);
}

const juce::String QZSpectralProcessor::getName() const { return "QZ Spectral Processor"; }

void QZSpectralProcessor::prepareToPlay (double sampleRate, int)
{
    // The mutex is recursive because reporting latency can lead the host to call prepareToPlay
    // again on the same thread. It also keeps a timer-driven rebuild from overlapping this one.
    const std::lock_guard<std::recursive_mutex> lock (preparationLock);

    // Some hosts activate again without stopping their audio thread; the
    // wrapper plays silence while the engine is rebuilt. A prepare from inside
    // a re-prepare's latency report leaves that suspension to its owner.
    const bool wasSuspended = isSuspended();
    suspendProcessing (true);
    // This is the only place currentSampleRate is set. Recording lastQuality here keeps the next
    // timer tick from rebuilding again for the same quality.
    currentSampleRate = sampleRate;
    lastQuality = readQuality();
    engine.prepare (sampleRate, lastQuality);
    reportLatency();
    suspendProcessing (wasSuspended);
}

// The engine keeps its buffers until the next prepareToPlay.
void QZSpectralProcessor::releaseResources() {}

void QZSpectralProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    // Bus views keep their channel pointers in place (up to 32), so nothing is allocated.
    auto mainBus = getBusBuffer (buffer, true, 0);
    const int numMainChannels = mainBus.getNumChannels();

    juce::AudioBuffer<float> sidechainBus;
    // A sidechain is passed only when the bus exists and has channels. At most two of its channels
    // are passed, and nullptr is passed when there are none.
    if (getBusCount (true) > 1 && getChannelCountOfBus (true, 1) > 0)
        sidechainBus = getBusBuffer (buffer, true, 1);
    const int numSidechainChannels = juce::jmin (sidechainBus.getNumChannels(), 2);

    EngineParams params;
    engine.process (mainBus.getArrayOfWritePointers(), numMainChannels,
                    numSidechainChannels > 0 ? sidechainBus.getArrayOfWritePointers() : nullptr, numSidechainChannels,
                    numSamples, makeEngineParams (params));

    // Any output channel beyond the main bus's channel count is silenced, since the engine never
    // writes it.
    for (int channel = numMainChannels; channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

double QZSpectralProcessor::getTailLengthSeconds() const { return 0.0; }
bool QZSpectralProcessor::acceptsMidi() const { return false; }
bool QZSpectralProcessor::producesMidi() const { return false; }

// Host bypass maps to the "bypass" parameter, which reaches the engine through makeEngineParams
// rather than skipping processBlock.
juce::AudioProcessorParameter* QZSpectralProcessor::getBypassParameter() const
{
    return parameterState.getParameter (ParamIDs::bypass);
}

juce::AudioProcessorEditor* QZSpectralProcessor::createEditor()
{
    return new QZSpectralEditor (*this);
}

bool QZSpectralProcessor::hasEditor() const { return true; }

int QZSpectralProcessor::getCurrentProgram() { return currentProgram; }

// The main input must equal the main output and be mono or stereo. The sidechain may be disabled,
// mono or stereo, so stereo main with a mono sidechain is accepted but mono in with stereo out is
// not.
bool QZSpectralProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOut = layouts.getMainOutputChannelSet();
    if (layouts.getMainInputChannelSet() != mainOut)
        return false;
    if (mainOut != juce::AudioChannelSet::mono() && mainOut != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.inputBuses.size() > 1)
    {
        const auto sidechain = layouts.getChannelSet (true, 1);
        if (! sidechain.isDisabled() && sidechain != juce::AudioChannelSet::mono() && sidechain != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

// Host automation calls this on the audio thread, where posting a message
// could block; the timer picks the flag up on the message thread.
void QZSpectralProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == ParamIDs::quality)
        qualityChangePending.store (true);
}

void QZSpectralProcessor::timerCallback()
{
    // exchange clears the flag as it reads it, so a change that arrives during a rebuild sets the
    // flag again and triggers another pass.
    if (qualityChangePending.exchange (false))
        handleAsyncUpdate();
}

void QZSpectralProcessor::handleAsyncUpdate()
{
    const std::lock_guard<std::recursive_mutex> lock (preparationLock);
    const int quality = readQuality();
    // Nothing happens before the first prepareToPlay, while the rate is 0. Nothing happens either
    // when quality has returned to its previous value between ticks.
    if (! (currentSampleRate > 0.0) || quality == lastQuality)
        return;

    suspendProcessing (true);
    engine.prepare (currentSampleRate, quality);
    lastQuality = quality;
    reportLatency();
    suspendProcessing (false);
}

// Percent parameters become fractions (a depth of 50 becomes 0.5). Decibels, milliseconds and
// hertz pass through in their own units. Switches count as on above 0.5, and resetting params
// first leaves every unset field at its EngineParams default.
EngineParams& QZSpectralProcessor::makeEngineParams (EngineParams& params) const
{
    constexpr float percent = 0.01f;
    const auto on = [] (const std::atomic<float>* value) { return value->load() > 0.5f; };

    params = {};
    params.depth = rawValues.depth->load() * percent;
    params.sharpness = rawValues.sharpness->load() * percent;
    params.selectivity = rawValues.selectivity->load() * percent;
    params.range = rawValues.range->load();
    params.focus = rawValues.focus->load() * percent;
    params.density = rawValues.density->load() * percent;
    params.transient = rawValues.transient->load() * percent;
    params.attack = rawValues.attack->load();
    params.release = rawValues.release->load();
    params.mix = rawValues.mix->load() * percent;
    params.output = rawValues.output->load();
    params.stereo = (int32_t) rawValues.stereo->load();
    params.sidechain = on (rawValues.sidechain);
    params.delta = on (rawValues.delta);
    params.bypass = on (rawValues.bypass);
    params.squeal = rawValues.squeal->load() * percent;
    params.protect = rawValues.protect->load() * percent;

    auto& curve = params.curve;
    curve.lowcut = rawValues.lowcut->load();
    curve.highcut = rawValues.highcut->load();
    curve.tilt = rawValues.tilt->load();
    curve.earWeight = rawValues.perceptual->load() * percent;

    // Bands that are "Off" or "Bypassed" add no gain but keep their place and width.
    constexpr int bandOn = 1;
    for (size_t i = 0; i < 8; ++i)
    {
        curve.bandFreq[i] = rawValues.bandFreq[i]->load();
        const float gain = rawValues.bandGain[i]->load();
        curve.bandQ[i] = rawValues.bandQ[i]->load();
        // The state is rounded before comparing, and only "On" passes the gain. A band set to +6
        // dB but "Bypassed" contributes 0.
        curve.bandGain[i] = juce::roundToInt (rawValues.bandMode[i]->load()) == bandOn ? gain : 0.0f;
    }

    return params;
}

// A latency of 1024 samples at 48000 Hz gives about 21.3 ms. Before the engine has a rate, the
// result is 0.
double QZSpectralProcessor::getLatencyMs() const
{
    const double rate = engine.getSampleRate();
    return rate > 0.0 ? engine.getLatencySamples() * 1000.0 / rate : 0.0;
}

int QZSpectralProcessor::readQuality() const
{
    // Truncating the stored float gives the choice index, 0 to 4, into qualityChoices.
    return (int) rawValues.quality->load();
}

void QZSpectralProcessor::reportLatency()
{
    setLatencySamples (engine.getLatencySamples());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QZSpectralProcessor();
}
