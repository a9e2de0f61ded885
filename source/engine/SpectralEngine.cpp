/*
 * Sets the engine up as a pure delay of the latency length on up to two channels, and hands the
 * display snapshot to the editor under a spin lock, copying only when its frame counter has moved.
 */
#include "SpectralEngine.h"

#include <algorithm>
#include <cmath>

void SpectralEngine::prepare (double newSampleRate, int newQuality)
{
    const double rate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    quality = std::clamp (newQuality, 0, numQualities - 1);

    const int latency = latencyLengthFor (rate, quality);
    for (auto& delay : dryDelay)
        delay.assign ((size_t) latency, 0.0f);
    writePos = 0;

    sampleRate.store (rate);
    latencySamples.store (latency);
}

void SpectralEngine::process (float* const* channels, int numChannels,
                              float* const*, int,
                              int numSamples, const EngineParams&)
{
    const int n = std::min (numChannels, 2);
    const int length = (int) dryDelay[0].size();
    if (length == 0 || n <= 0 || numSamples <= 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < n; ++c)
            std::swap (channels[c][i], dryDelay[c][(size_t) writePos]);
        writePos = (writePos + 1) % length;
    }
}

bool SpectralEngine::copyDisplaySnapshot (DisplaySnapshot& destination)
{
    const juce::SpinLock::ScopedLockType lock (displayLock);
    if (destination.frameCounter == snapshot.frameCounter)
        return false;
    destination = snapshot;
    return true;
}
