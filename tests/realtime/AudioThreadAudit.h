#pragma once

#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    // locks) counts on the audio thread over enough blocks for several hops.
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

        // Stereo in and out and a stereo sidechain, as the processor's default buses.
        constexpr int blockSize = 480;
        const int numBlocks = 4 * processor->engine.hopSize / blockSize + 2;
        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;

        std::atomic<bool> stop { false };
        std::atomic<int> snapshotsRead { 0 };
        std::atomic<bool> peaksSeen { false };
        auto snapshot = std::make_unique<DisplaySnapshot>();

        std::thread editor ([&]
        {
            while (! stop.load())
            {
                if (processor->engine.copyDisplaySnapshot (*snapshot))
                    ++snapshotsRead;

                if (processor->engine.inputPeak.exchange (0.0f) > 0.0f && processor->engine.outputPeak.exchange (0.0f) > 0.0f)
                    peaksSeen = true;

                // Often, but not so often that every publication finds the lock taken.
                std::this_thread::sleep_for (std::chrono::microseconds (50));
            }
        });

        // The audio goes on past its blocks until the reader has seen what the
        // engine publishes: a publication that finds the reader holding the
        // lock is skipped, and a slow thread start (under Wine) can make the
        // reader miss every one of the first few.
        const auto readerSawEverything = [&] { return snapshotsRead.load() > 0 && peaksSeen.load(); };
        const int maxBlocks = 100 * numBlocks;

        long count = 0;
        std::thread audio ([&]
        {
            juce::Random random (7);
            Counter counter;

            for (int b = 0; b < numBlocks || (b < maxBlocks && ! readerSawEverything()); ++b)
            {
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f)
                                                + 0.3f * (float) std::sin (0.05 * (c + 1) * (b * blockSize + i)));

                processor->processBlock (buffer, midi);
            }

            count = counter.count();
        });

        audio.join();
        stop = true;
        editor.join();

        EXPECT_GT (snapshotsRead.load(), 0);
        EXPECT_TRUE (peaksSeen.load());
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
