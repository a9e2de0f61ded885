#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Runs fn on the JUCE message thread and waits for it; an exception thrown
// there is rethrown on the calling thread.
void callOnMessageThread (const std::function<void()>& fn);

// One instance of a VST3 plug-in loaded from its bundle, driven the way a DAW
// drives it: setup, state and parameter calls on the message thread (these
// methods marshal themselves there), audio through process() on the calling
// thread, which plays the DAW's audio thread.
class HostedPlugin
{
public:
    explicit HostedPlugin (const juce::File& bundle);
    ~HostedPlugin();

    juce::AudioPluginInstance& getInstance() { return *instance; }
    const juce::PluginDescription& getDescription() const { return description; }

    // A parameter by the number the host sees, or by its ID text (which the
    // plug-in's wrapper turns into that number); throws when there is none.
    juce::AudioProcessorParameter& findParameter (const juce::String& id) const;
    static juce::String getParameterId (const juce::AudioProcessorParameter&);

    void setValue (juce::AudioProcessorParameter&, float normalisedValue);
    // Text entry as a host offers it: the plug-in turns the text into a value,
    // which is then set. Returns that value.
    float setValueFromText (juce::AudioProcessorParameter&, const juce::String& text);
    void setProgram (int index);

    bool setBusesLayout (const juce::AudioProcessor::BusesLayout&);
    bool supportsLayout (const juce::AudioProcessor::BusesLayout&);

    // Activates the plug-in and returns the latency the host sees once the
    // plug-in's report of it has arrived through the message loop.
    int prepare (double sampleRate, int maximumBlockSize);
    void release();

    struct LatencyWait
    {
        int latency = 0;
        bool settled = false;
        int waitedMs = 0;
    };

    // After a change that re-prepares the plug-in asynchronously: waits until
    // the plug-in reports a latency other than `before` and the host has
    // taken it, or until the time limit.
    LatencyWait waitForLatencyChange (int before, int timeLimitMs);

    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock&);

    void process (juce::AudioBuffer<float>& buffer);

private:
    int getPluginLatency() const;
    LatencyWait waitForHostLatency (const std::function<bool (int pluginLatency)>& isWanted, int timeLimitMs);

    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MidiBuffer midi;
};
