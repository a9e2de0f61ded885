#pragma once

#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <ostream>
#include <thread>

// processBlock as the host calls it, on an audio thread of its own, at every
// quality and at 48 and 192 kHz, with the sidechain on and off, while the
// editor's side reads the display and the meters on another thread.
struct AuditCase
{
    double rate;
    int quality;
    bool sidechain;
};

inline void PrintTo (const AuditCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, quality " << c.quality << ", sidechain " << (c.sidechain ? "on" : "off");
}

class AudioThreadAudit : public ::testing::TestWithParam<AuditCase>
{
protected:
    static void SetUpTestSuite() { juce = new juce::ScopedJuceInitialiser_GUI(); }
    static void TearDownTestSuite() { delete juce; }

    // What a counter (a scoped counter of the calling thread's allocations or
    // locks) counts on the audio thread over three stretches of a few hops:
    // while the editor holds the display lock, so every publication is
    // skipped; while the editor reads on its own thread at any moment the
    // scheduler picks; and while it is idle, so every publication goes
    // through. Each stretch happens for certain, however the threads run.
    template <typename Counter>
    long countWhileProcessing()
    {
        const auto [rate, quality, sidechain] = GetParam();
        set (ParamIDs::quality, (float) quality);
        set (ParamIDs::sidechain, sidechain ? 1.0f : 0.0f);
        set (ParamIDs::stereo, 2.0f);
        set (ParamIDs::bandMode[2], 1.0f);
        set (ParamIDs::bandGain[2], 6.0f);
        processor->prepareToPlay (rate, 480);
        auto& engine = processor->engine;

        // Stereo in and out and a stereo sidechain, as the processor's default buses.
        constexpr int blockSize = 480;
        const int blocksPerStretch = 2 * engine.hopSize / blockSize + 2;
        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        int block = 0;
        long count = 0;

        const auto playStretch = [&]
        {
            std::thread audio ([&]
            {
                Counter counter;

                for (const int end = block + blocksPerStretch; block < end; ++block)
                {
                    for (int c = 0; c < buffer.getNumChannels(); ++c)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f)
                                                    + 0.3f * (float) std::sin (0.05 * (c + 1) * (block * blockSize + i)));

                    processor->processBlock (buffer, midi);
                }

                count += counter.count();
            });
            audio.join();
        };

        {
            const juce::SpinLock::ScopedLockType editorCopying (engine.displayLock);
            const int framesBefore = engine.snapshot.frameCounter;
            playStretch();
            EXPECT_EQ (engine.snapshot.frameCounter, framesBefore) << "a hop published while the editor held the lock";
        }

        auto snapshot = std::make_unique<DisplaySnapshot>();
        {
            std::atomic<bool> stop { false };
            std::thread editor ([&]
            {
                while (! stop.load())
                {
                    engine.copyDisplaySnapshot (*snapshot);
                    engine.inputPeak.exchange (0.0f);
                    engine.outputPeak.exchange (0.0f);
                    std::this_thread::yield();
                }
            });

            playStretch();
            stop = true;
            editor.join();
        }

        const int framesBefore = engine.snapshot.frameCounter;
        playStretch();
        EXPECT_GT (engine.snapshot.frameCounter, framesBefore) << "no hop published with the editor idle";
        EXPECT_TRUE (engine.copyDisplaySnapshot (*snapshot));
        EXPECT_GT (engine.inputPeak.exchange (0.0f), 0.0f);
        EXPECT_GT (engine.outputPeak.exchange (0.0f), 0.0f);
        return count;
    }

private:
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor->parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    static inline juce::ScopedJuceInitialiser_GUI* juce = nullptr;
    std::unique_ptr<QZSpectralProcessor> processor = std::make_unique<QZSpectralProcessor>();
};
