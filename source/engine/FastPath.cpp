#include "HopKernels.h"
#include "SpectralEngine.h"

#include <cmath>

// "Ultra low latency": detection stays on the main transform, and the audio runs
// through a short one whose bin gains follow the main reductions.

void SpectralEngine::mapReductionToFastBins (int count) noexcept
{
    for (size_t r = 0; r < (size_t) count; ++r)
    {
        // 10^(-dB / 20) at every log point; most points reduce nothing and need no exponential.
        const float* pointGains = logPointGains.data();
        hopkernels::reductionToGains (channelReductionDb[r].data(), numLogBins, 0.0f, logPointGains.data(), simdPath);
        auto& gains = fastGain[r];

        for (size_t j = 0; j < (size_t) fastBins; ++j)
        {
            const auto first = (size_t) fastFirstLogBin[j];
            const auto last = (size_t) fastLastLogBin[j];
            double weights = 0.0, weightedSquaredGains = 0.0, gainSum = 0.0;

            for (size_t k = first; k <= last; ++k)
            {
                // Weighted by the main spectrum's power, whatever drives detection,
                // so that the short bin's gain is what its audible content gets:
                // the pooled power its dB value was taken from.
                const double weight = (double) mainPooledPower[k];
                const double gain = (double) pointGains[k];
                weights += weight;
                weightedSquaredGains += weight * gain * gain;
                gainSum += gain;
            }

            gains[j] = (float) (weights > 1.0e-20 ? std::sqrt (weightedSquaredGains / weights)
                                                   : gainSum / (double) (last - first + 1));
        }
    }
}

void SpectralEngine::fastPathHop (int numChannels) noexcept
{
    // The short transform works in its own arrays: windowed in, shaped in place,
    // and overlap-added from where the inverse leaves the frame.
    float* spectrum = fastFft->bins();
    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        const auto& gains = fastGain[detectionChannels == 1 ? 0 : c];
        hopkernels::windowFrame (fastInputRing[c].data(), fastWritePos, fastWindow.data(), fastSize,
                                 fastFft->samples(), simdPath);
        fastFft->forward (spectrum);
        hopkernels::applyGains (spectrum, gains.data(), fastBins, spectrum, simdPath);
        fastFft->inverse();
        hopkernels::overlapAdd (fastFft->samples(), fastSynthesisWindow.data(), fastWritePos, fastSize,
                                fastOutputAccum[c].data(), simdPath);
    }
}
