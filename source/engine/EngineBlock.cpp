#include "SpectralEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// One NaN or Inf sample would turn every bin of the next transforms into NaN
// and freeze the detector's averages, so bad samples enter as silence.
inline float finiteOrSilence (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// exp (-dB * this) is 10^(-dB / 20).
constexpr float decibelsToNepers = 0.115129255f;

// 10 log10 (p) is this times ln (p); glibc's logf is several times faster than its log10f.
constexpr float tenOverLnTen = 4.34294482f;

void raisePeak (std::atomic<float>& peak, float blockMaximum) noexcept
{
    // A load and a store, not an exchange: when the meters take the peak in
    // between, this block's maximum shows one reading later or not at all.
    if (blockMaximum > peak.load (std::memory_order_relaxed))
        peak.store (blockMaximum, std::memory_order_relaxed);
}
} // namespace

void SpectralEngine::process (float* const* channels, int numChannels,
                              float* const* sidechainChannels, int numSidechainChannels,
                              int numSamples, const EngineParams& params)
{
    const size_t n = (size_t) std::min (numChannels, 2);
    if (fftSize == 0 || numChannels <= 0 || numSamples <= 0)
        return;

    updateCurves (params);

    const float mixTarget = std::clamp (params.mix, 0.0f, 1.0f);
    const float gainTarget = params.output > -100.0f ? std::pow (10.0f, params.output / 20.0f) : 0.0f;
    const float bypassTarget = params.bypass ? 1.0f : 0.0f;
    if (snapSmoothers)
    {
        mixRamp.setCurrentAndTargetValue (mixTarget);
        outputGainRamp.setCurrentAndTargetValue (gainTarget);
        bypassRamp.setCurrentAndTargetValue (bypassTarget);
        snapSmoothers = false;
    }
    else
    {
        mixRamp.setTargetValue (mixTarget);
        outputGainRamp.setTargetValue (gainTarget);
        bypassRamp.setTargetValue (bypassTarget);
    }

    const bool midSide = params.stereo == 2 && n == 2;
    const bool sidechainActive = params.sidechain && sidechainChannels != nullptr && numSidechainChannels > 0;
    // A switched-on sidechain without channels is off for the whole block, the detector's protection included.
    EngineParams hopParams = params;
    hopParams.sidechain = sidechainActive;
    float inputMaximum = 0.0f;
    float outputMaximum = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        float x[2] = { finiteOrSilence (channels[0][i]), n == 2 ? finiteOrSilence (channels[1][i]) : 0.0f };
        inputMaximum = std::max ({ inputMaximum, std::abs (x[0]), std::abs (x[1]) });

        float analysed[2] = { x[0], x[1] };
        if (midSide)
        {
            analysed[0] = (x[0] + x[1]) * 0.5f;
            analysed[1] = (x[0] - x[1]) * 0.5f;
        }

        // In the fast path the latency is the short transform's, so the dry
        // delay and the wet signal follow the short ring.
        const auto pos = (size_t) writePos;
        const auto fastPos = (size_t) fastWritePos;
        const auto delayPos = fastPath ? fastPos : pos;
        float dry[2] {}, wet[2] {};
        for (size_t c = 0; c < n; ++c)
        {
            dry[c] = dryDelay[c][delayPos];
            dryDelay[c][delayPos] = x[c];
            inputRing[c][pos] = analysed[c];

            if (fastPath)
            {
                fastInputRing[c][fastPos] = analysed[c];
                wet[c] = std::exchange (fastOutputAccum[c][fastPos], 0.0f);
            }
            else
            {
                wet[c] = std::exchange (outputAccum[c][pos], 0.0f);
            }
        }

        if (sidechainActive)
        {
            float s = finiteOrSilence (sidechainChannels[0][i]);
            if (numSidechainChannels > 1)
                s = (s + finiteOrSilence (sidechainChannels[1][i])) * 0.5f;
            sidechainRing[pos] = s;
        }

        if (midSide)
        {
            const float mid = wet[0];
            wet[0] = mid + wet[1];
            wet[1] = mid - wet[1];
        }

        const float m = mixRamp.getNextValue();
        const float g = outputGainRamp.getNextValue();
        const float b = bypassRamp.getNextValue();

        for (size_t c = 0; c < n; ++c)
        {
            const float mixed = dry[c] + (wet[c] - dry[c]) * m;
            const float v = (params.delta ? dry[c] - mixed : mixed) * g;
            const float out = v + (dry[c] - v) * b;
            channels[c][i] = out;
            outputMaximum = std::max (outputMaximum, std::abs (out));
        }

        if (++writePos == fftSize)
            writePos = 0;
        if (fastPath && ++fastWritePos == fastSize)
            fastWritePos = 0;

        if (++hopCounter == hopSize)
        {
            hopCounter = 0;
            processHop (hopParams, (int) n, sidechainActive);
        }

        // A main hop on the same sample comes first, so its gains apply here.
        if (fastPath && ++fastHopCounter == fastHop)
        {
            fastHopCounter = 0;
            fastPathHop ((int) n);
        }
    }

    raisePeak (inputPeak, inputMaximum);
    raisePeak (outputPeak, outputMaximum);
}

void SpectralEngine::processHop (const EngineParams& params, int numChannels, bool sidechainActive)
{
    const int count = analyseHop (params, numChannels, sidechainActive);
    if (fastPath)
        mapReductionToFastBins (count);
    else
        synthesiseHop (numChannels, count);
}

int SpectralEngine::analyseHop (const EngineParams& params, int numChannels, bool sidechainActive)
{
    const auto n = (size_t) numChannels;
    for (size_t c = 0; c < n; ++c)
        computePowerSpectrum (inputRing[c].data(), fftBuffer[c].data(), power[c].data());

    if (sidechainActive)
        computePowerSpectrum (sidechainRing.data(), sidechainFftBuffer.data(), sidechainPower.data());

    // The display and the short path's weights always show the main input.
    const float* mainPower = power[0].data();
    if (n == 2)
    {
        for (size_t j = 0; j < (size_t) numBins; ++j)
            linkedPower[j] = (power[0][j] + power[1][j]) * 0.5f;
        mainPower = linkedPower.data();
    }
    powerToLogSpectrum (mainPower, mainSpectrumDb.data());

    const size_t count = (params.stereo == 0 || n == 1) ? 1 : n;
    if (count == 1)
    {
        const float* spectrum = mainSpectrumDb.data();
        if (sidechainActive)
        {
            powerToLogSpectrum (sidechainPower.data(), detectionSpectrumDb[0].data());
            spectrum = detectionSpectrumDb[0].data();
        }
        detect (detectors[0], spectrum, channelReductionDb[0].data(), params);
    }
    else
    {
        for (size_t r = 0; r < count; ++r)
        {
            powerToLogSpectrum (sidechainActive ? sidechainPower.data() : power[r].data(), detectionSpectrumDb[r].data());
            detect (detectors[r], detectionSpectrumDb[r].data(), channelReductionDb[r].data(), params);
        }
    }

    detectionChannels = (int) count;
    publishDisplaySnapshot (detectionChannels);
    return detectionChannels;
}

void SpectralEngine::computePowerSpectrum (const float* ring, float* fftData, float* powerOut)
{
    // Oldest sample first: the ring's next write position holds the oldest.
    const int tail = fftSize - writePos;
    for (int k = 0; k < tail; ++k)
        fftData[k] = ring[writePos + k] * window[(size_t) k];
    for (int k = tail; k < fftSize; ++k)
        fftData[k] = ring[k - tail] * window[(size_t) k];
    std::fill (fftData + fftSize, fftData + 2 * fftSize, 0.0f);

    fft->performRealOnlyForwardTransform (fftData, true);

    for (int j = 0; j < numBins; ++j)
    {
        const float re = fftData[2 * j];
        const float im = fftData[2 * j + 1];
        powerOut[j] = (re * re + im * im) * powerScale;
    }
}

void SpectralEngine::powerToLogSpectrum (const float* powerIn, float* dbOut) const
{
    for (size_t k = 0; k < (size_t) numLogBins; ++k)
    {
        float v = 0.0f;
        if (lastFftBin[k] >= 0)
        {
            for (int j = firstFftBin[k]; j <= lastFftBin[k]; ++j)
                v = std::max (v, powerIn[j]);
        }
        else
        {
            const int j = interpFftBin[k];
            v = powerIn[j] + (powerIn[j + 1] - powerIn[j]) * interpFrac[k];
        }
        dbOut[k] = tenOverLnTen * std::log (v + 1.0e-20f);
    }
}

void SpectralEngine::synthesiseHop (int numChannels, int count)
{
    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        const float* reduction = channelReductionDb[count == 1 ? 0 : c].data();
        float* spectrum = fftBuffer[c].data();

        for (size_t j = 0; j < (size_t) numBins; ++j)
        {
            const auto i = (size_t) binLogIndex[j];
            const float r = reduction[i] + (reduction[i + 1] - reduction[i]) * binLogFrac[j];

            // Bins without reduction stay exactly as analysed, so no reduction
            // means the input comes back unchanged.
            if (r > 1.0e-4f)
            {
                const float gain = std::exp (-r * decibelsToNepers);
                spectrum[2 * j] *= gain;
                spectrum[2 * j + 1] *= gain;
            }
        }

        fft->performRealOnlyInverseTransform (spectrum);

        auto* accum = outputAccum[c].data();
        const int tail = fftSize - writePos;
        for (int k = 0; k < tail; ++k)
            accum[writePos + k] += spectrum[k] * window[(size_t) k] * olaGain;
        for (int k = tail; k < fftSize; ++k)
            accum[k - tail] += spectrum[k] * window[(size_t) k] * olaGain;
    }
}

void SpectralEngine::publishDisplaySnapshot (int count)
{
    for (size_t k = 0; k < (size_t) numLogBins; ++k)
        combinedReductionDb[k] = count > 1 ? std::max (channelReductionDb[0][k], channelReductionDb[1][k])
                                           : channelReductionDb[0][k];

    const auto reducing = (int) std::count_if (combinedReductionDb.begin(), combinedReductionDb.end(),
                                               [] (float r) { return r > 0.5f; });

    // The audio thread never waits: while the display copies, this hop is not shown.
    const juce::SpinLock::ScopedTryLockType lock (displayLock);
    if (! lock.isLocked())
        return;

    for (size_t k = 0; k < (size_t) numLogBins; ++k)
    {
        snapshot.inputDb[k] = mainSpectrumDb[k];
        snapshot.reductionDb[k] = combinedReductionDb[k];
        snapshot.outputDb[k] = mainSpectrumDb[k] - combinedReductionDb[k];
    }
    ++snapshot.frameCounter;
    snapshot.reducingBins = reducing;
}

bool SpectralEngine::copyDisplaySnapshot (DisplaySnapshot& destination)
{
    const juce::SpinLock::ScopedLockType lock (displayLock);
    if (destination.frameCounter == snapshot.frameCounter)
        return false;

    destination = snapshot;
    return true;
}
