/*
 * Derives transform sizes and latency from a quality index, clamped first, and a sample-rate
 * factor that doubles the base sizes at higher rates.
 */
#include "EngineSizes.h"

#include <algorithm>
#include <array>

namespace
{
constexpr std::array<int, numQualities> baseFftSizes { 1024, 2048, 4096, 8192, 2048 };
constexpr int baseShortSize = 256;

int clampQuality (int quality)
{
    return std::clamp (quality, 0, numQualities - 1);
}
}

int sampleRateFactor (double sampleRate)
{
    int factor = 1;
    // Doubles per 72 kHz step, capped at 8: 96 kHz gives 2, 192 kHz gives 4, 384 kHz gives 8.
    while (sampleRate > factor * 72000.0 && factor < 8)
        factor *= 2;
    return factor;
}

int fftSizeFor (double sampleRate, int quality)
{
    return sampleRateFactor (sampleRate) * baseFftSizes[(size_t) clampQuality (quality)];
}

int latencyLengthFor (double sampleRate, int quality)
{
    if (clampQuality (quality) == ultraLowLatencyQuality)
        return baseShortSize * sampleRateFactor (sampleRate);
    return fftSizeFor (sampleRate, quality);
}
