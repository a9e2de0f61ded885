#pragma once

#include "DisplaySnapshot.h"
#include "EngineParams.h"
#include "EngineSizes.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

// The resonance suppressor. prepare runs on the message thread, process on the
// audio thread; the owner makes sure the two never overlap.
class SpectralEngine
{
public:
    SpectralEngine() = default;

    void prepare (double sampleRate, int quality);

    void process (float* const* channels, int numChannels,
                  float* const* sidechainChannels, int numSidechainChannels,
                  int numSamples, const EngineParams& params);

    // Stored atomically: hosts may activate off the message thread.
    int getLatencySamples() const noexcept { return latencySamples.load(); }
    double getSampleRate() const noexcept { return sampleRate.load(); }

    // The editor's side of the snapshot protocol; true when a snapshot was copied.
    bool copyDisplaySnapshot (DisplaySnapshot& destination);

    juce::SpinLock displayLock;
    DisplaySnapshot snapshot;
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

private:
    std::atomic<int> latencySamples { 0 };
    std::atomic<double> sampleRate { 48000.0 };
    int quality = 2;

    // Until the spectral processing lands the engine only delays each channel
    // by the latency, which is what its dry path does anyway.
    std::vector<float> dryDelay[2];
    int writePos = 0;
};
