#pragma once

#include "SpectralEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>

// Each parameter's plain value, kept current by the parameter state; the audio
// thread reads them once per block.
struct RawParameterValues
{
    std::atomic<float>* depth = nullptr;
    std::atomic<float>* sharpness = nullptr;
    std::atomic<float>* selectivity = nullptr;
    std::atomic<float>* range = nullptr;
    std::atomic<float>* focus = nullptr;
    std::atomic<float>* density = nullptr;
    std::atomic<float>* perceptual = nullptr;
    std::atomic<float>* transient = nullptr;
    std::atomic<float>* attack = nullptr;
    std::atomic<float>* release = nullptr;
    std::atomic<float>* mix = nullptr;
    std::atomic<float>* output = nullptr;
    std::atomic<float>* tilt = nullptr;
    std::atomic<float>* lowcut = nullptr;
    std::atomic<float>* highcut = nullptr;
    std::atomic<float>* stereo = nullptr;
    std::atomic<float>* quality = nullptr;
    std::atomic<float>* sidechain = nullptr;
    std::atomic<float>* delta = nullptr;
    std::atomic<float>* bypass = nullptr;
    std::atomic<float>* squeal = nullptr;
    std::atomic<float>* protect = nullptr;
    std::array<std::atomic<float>*, 8> bandFreq {};
    std::array<std::atomic<float>*, 8> bandGain {};
    std::array<std::atomic<float>*, 8> bandQ {};
    std::array<std::atomic<float>*, 8> bandMode {};
};

// The plug-in's audio processor. The host may prepare it from its own thread
// while the message thread re-prepares it for a new quality, so both take
// preparationLock; the audio thread never does.
class QZSpectralProcessor : public juce::AudioProcessor,
                            public juce::AudioProcessorValueTreeState::Listener,
                            private juce::Timer
{
public:
    QZSpectralProcessor();
    ~QZSpectralProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Any thread, the audio thread included: only flags the change for the timer.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    // Message thread: re-prepares the engine for a changed quality once the host
    // has prepared the processor, with processing suspended meanwhile.
    void handleAsyncUpdate();

    EngineParams& makeEngineParams (EngineParams& params) const;
    double getLatencyMs() const;

    void applyBandModesFromGains();
    void resolveBandCollisions();
    void selectABSlot (int slot);
    void copyStateToOtherSlot();

    juce::AudioProcessorValueTreeState parameterState;
    int uiWidth = 1200;
    int uiHeight = 720;
    SpectralEngine engine;
    double currentSampleRate = 0.0;
    int lastQuality = -1;
    int currentProgram = 0;
    int abSlot = 0;
    std::array<juce::ValueTree, 2> abStates;
    RawParameterValues rawValues;

private:
    void timerCallback() override;
    int readQuality() const;
    void reportLatency();

    std::atomic<bool> qualityChangePending { false };
    // Recursive: a host may re-activate the plug-in from inside the latency report.
    std::recursive_mutex preparationLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QZSpectralProcessor)
};
