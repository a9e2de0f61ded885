#include "SpectralEngine.h"

#include <algorithm>
#include <cmath>

// "Ultra low latency": detection stays on the main transform, and the audio runs
// through a short one whose bin gains follow the main reductions.

void SpectralEngine::mapReductionToFastBins (int count)
{
    for (size_t r = 0; r < (size_t) count; ++r)
    {
        const auto& reduction = channelReductionDb[r];
        auto& gains = fastGain[r];

        for (size_t j = 0; j < (size_t) fastBins; ++j)
        {
            const auto first = (size_t) fastFirstLogBin[j];
            const auto last = (size_t) fastLastLogBin[j];
            double weights = 0.0, weightedSquaredGains = 0.0, gainSum = 0.0;

            for (size_t k = first; k <= last; ++k)
            {
                // Weighted by the main spectrum's power, whatever drives detection,
                // so that the short bin's gain is what its audible content gets.
                // 10^(dB / 10) and 10^(-dB / 20) through exp, several times cheaper than
                // pow and sqrt; most points reduce nothing and need no exp at all.
                const double weight = std::exp ((double) mainSpectrumDb[k] * 0.230258509299404568);
                const double gain = reduction[k] > 0.0f ? std::exp (-(double) reduction[k] * 0.115129254758358) : 1.0;
                weights += weight;
                weightedSquaredGains += weight * gain * gain;
                gainSum += gain;
            }

            gains[j] = (float) (weights > 1.0e-20 ? std::sqrt (weightedSquaredGains / weights)
                                                   : gainSum / (double) (last - first + 1));
        }
    }
}

void SpectralEngine::fastPathHop (int numChannels)
{
    const auto tail = (size_t) (fastSize - fastWritePos);
    const auto size = (size_t) fastSize;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        const auto& gains = fastGain[detectionChannels == 1 ? 0 : c];
        const auto& ring = fastInputRing[c];
        float* buffer = fastFftBuffer[c].data();

        for (size_t k = 0; k < tail; ++k)
            buffer[k] = ring[(size_t) fastWritePos + k] * fastWindow[k];
        for (size_t k = tail; k < size; ++k)
            buffer[k] = ring[k - tail] * fastWindow[k];
        std::fill (buffer + size, buffer + 2 * size, 0.0f);

        fastFft->performRealOnlyForwardTransform (buffer, true);
        for (size_t j = 0; j < (size_t) fastBins; ++j)
        {
            buffer[2 * j] *= gains[j];
            buffer[2 * j + 1] *= gains[j];
        }
        fastFft->performRealOnlyInverseTransform (buffer);

        auto& accum = fastOutputAccum[c];
        for (size_t k = 0; k < tail; ++k)
            accum[(size_t) fastWritePos + k] += buffer[k] * fastWindow[k] * olaGain;
        for (size_t k = tail; k < size; ++k)
            accum[k - tail] += buffer[k] * fastWindow[k] * olaGain;
    }
}
