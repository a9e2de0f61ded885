#include "SpectralEngine.h"

#include <algorithm>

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
