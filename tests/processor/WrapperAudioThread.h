#pragma once

#include "PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>

// The host's side of processing as JUCE's VST3 wrapper plays it, for tests
// that run audio while the message thread does something else.
namespace wrapperaudio
{
inline float testSignal (int channel, int sample)
{
    return 0.4f * std::sin (0.021f * (float) sample * (float) (channel + 1)) + 0.1f * std::sin (0.37f * (float) sample);
}

// Finite and far below a blow-up: at most +24 dB on the test signal.
inline bool isSane (float sample)
{
    return std::isfinite (sample) && std::abs (sample) <= 16.0f;
}

// One block as JUCE's VST3 wrapper runs it: under the callback lock, and
// silence instead while the processor is suspended.
inline void processAsTheWrapper (QZSpectralProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock lock (processor.getCallbackLock());

    if (processor.isSuspended())
        buffer.clear();
    else
        processor.processBlock (buffer, midi);
}

// The host's audio thread, processing blocks of random length as the wrapper
// does for as long as it lives.
class AudioThread
{
public:
    explicit AudioThread (QZSpectralProcessor& p) : processor (p) {}
    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<long> blocks { 0 }, badSamples { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (4, 1024);
        juce::Random random (17);

        for (int position = 0; running.load(); ++blocks)
        {
            buffer.setSize (4, 1 + random.nextInt (1024), false, false, true);
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, testSignal (c, position + i));

            processAsTheWrapper (processor, buffer);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! isSane (buffer.getSample (c, i)))
                        ++badSamples;

            position += buffer.getNumSamples();
        }
    }

    QZSpectralProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread { [this] { run(); } };
};
} // namespace wrapperaudio
