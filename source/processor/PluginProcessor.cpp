#include "PluginProcessor.h"

#include "Parameters.h"

QZSpectralProcessor::QZSpectralProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, "QZSpectralProcessor", createParameterLayout())
{
    rawValues.quality = parameterState.getRawParameterValue (ParamIDs::quality);
    rawValues.bypass = parameterState.getRawParameterValue (ParamIDs::bypass);
    engine.prepare (48000.0, (int) rawValues.quality->load());
    reportLatency();
}

QZSpectralProcessor::~QZSpectralProcessor()
{
    cancelPendingUpdate();
}

const juce::String QZSpectralProcessor::getName() const { return "QZ Spectral Processor"; }

void QZSpectralProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    lastQuality = (int) rawValues.quality->load();
    engine.prepare (sampleRate, lastQuality);
    reportLatency();
}

void QZSpectralProcessor::releaseResources() {}

void QZSpectralProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    auto main = getBusBuffer (buffer, true, 0);
    EngineParams params;
    engine.process (main.getArrayOfWritePointers(), main.getNumChannels(), nullptr, 0, buffer.getNumSamples(), makeEngineParams (params));
}

double QZSpectralProcessor::getTailLengthSeconds() const { return 0.0; }
bool QZSpectralProcessor::acceptsMidi() const { return false; }
bool QZSpectralProcessor::producesMidi() const { return false; }

juce::AudioProcessorParameter* QZSpectralProcessor::getBypassParameter() const
{
    return parameterState.getParameter (ParamIDs::bypass);
}

juce::AudioProcessorEditor* QZSpectralProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool QZSpectralProcessor::hasEditor() const { return true; }

int QZSpectralProcessor::getCurrentProgram() { return currentProgram; }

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

void QZSpectralProcessor::parameterChanged (const juce::String&, float) {}
void QZSpectralProcessor::handleAsyncUpdate() {}

EngineParams& QZSpectralProcessor::makeEngineParams (EngineParams& params) const
{
    params.bypass = rawValues.bypass->load() > 0.5f;
    return params;
}

double QZSpectralProcessor::getLatencyMs() const
{
    const double rate = engine.getSampleRate();
    return rate > 0.0 ? engine.getLatencySamples() * 1000.0 / rate : 0.0;
}

void QZSpectralProcessor::reportLatency()
{
    setLatencySamples (engine.getLatencySamples());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QZSpectralProcessor();
}
