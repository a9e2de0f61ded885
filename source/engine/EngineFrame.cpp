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
