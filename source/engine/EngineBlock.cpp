#include "HopKernels.h"
#include "SpectralEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Ramp values are taken this many samples at a time.
constexpr int rampChunk = 256;

void raisePeak (std::atomic<float>& peak, float blockMaximum) noexcept
{
    // A load and a store, not an exchange: when the meters take the peak in
    // between, this block's maximum shows one reading later or not at all.
    if (blockMaximum > peak.load (std::memory_order_relaxed))
        peak.store (blockMaximum, std::memory_order_relaxed);
}

inline float finiteOrSilence (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

void SpectralEngine::process (float* const* channels, int numChannels,
                              float* const* sidechainChannels, int numSidechainChannels,
                              int numSamples, const EngineParams& params)
{
    const int n = std::min (numChannels, 2);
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

    const bool sidechainActive = params.sidechain && sidechainChannels != nullptr && numSidechainChannels > 0;
    // A switched-on sidechain without channels is off for the whole block, the detector's protection included.
    EngineParams hopParams = params;
    hopParams.sidechain = sidechainActive;
    SampleFeed feed { channels, n, sidechainChannels, sidechainActive ? numSidechainChannels : 0,
                      params.stereo == 2 && n == 2, params.delta };

    // The samples run in stretches that end where the block ends or a hop falls;
    // a hop of the main path runs before one of the short path on the same sample.
    for (int done = 0; done < numSamples;)
    {
        int length = std::min (numSamples - done, hopSize - hopCounter);
        if (fastPath)
            length = std::min (length, fastHop - fastHopCounter);

        feedSamples (feed, done, length);
        done += length;

        // The rings' lengths are whole numbers of hops, so a stretch never wraps them.
        writePos = (writePos + length) % fftSize;
        if (fastPath)
            fastWritePos = (fastWritePos + length) % fastSize;

        hopCounter += length;
        if (hopCounter == hopSize)
        {
            hopCounter = 0;
            processHop (hopParams, n, sidechainActive);
        }

        if (fastPath)
        {
            fastHopCounter += length;
            if (fastHopCounter == fastHop)
            {
                fastHopCounter = 0;
                fastPathHop (n);
            }
        }
    }

    raisePeak (inputPeak, feed.inputMaximum);
    raisePeak (outputPeak, feed.outputMaximum);
}

void SpectralEngine::feedSamples (SampleFeed& feed, int start, int length) noexcept
{
    const auto n = (size_t) feed.numChannels;
    const auto pos = (size_t) writePos;
    const auto fastPos = (size_t) fastWritePos;
    float* x[2] {};

    // One NaN or Inf sample would turn every bin of the next transforms into NaN
    // and freeze the detector's averages, so bad samples enter as silence. The
    // block's samples are overwritten with the output anyway.
    for (size_t c = 0; c < n; ++c)
    {
        x[c] = feed.channels[c] + start;
        feed.inputMaximum = hopkernels::silenceNonFinite (x[c], length, feed.inputMaximum, simdPath);
    }

    if (feed.midSide)
    {
        float* mid = inputRing[0].data() + pos;
        float* side = inputRing[1].data() + pos;
        for (int i = 0; i < length; ++i)
        {
            mid[i] = (x[0][i] + x[1][i]) * 0.5f;
            side[i] = (x[0][i] - x[1][i]) * 0.5f;
        }
    }
    else
    {
        for (size_t c = 0; c < n; ++c)
            std::memcpy (inputRing[c].data() + pos, x[c], (size_t) length * sizeof (float));
    }

    if (feed.numSidechainChannels > 0)
    {
        const float* first = feed.sidechainChannels[0] + start;
        float* ring = sidechainRing.data() + pos;
        if (feed.numSidechainChannels > 1)
        {
            const float* second = feed.sidechainChannels[1] + start;
            for (int i = 0; i < length; ++i)
                ring[i] = (finiteOrSilence (first[i]) + finiteOrSilence (second[i])) * 0.5f;
        }
        else
        {
            for (int i = 0; i < length; ++i)
                ring[i] = finiteOrSilence (first[i]);
        }
    }

    // In the fast path the latency is the short transform's, so the dry delay
    // and the wet signal follow the short ring.
    const auto delayPos = fastPath ? fastPos : pos;
    float* wet[2] {};
    for (size_t c = 0; c < n; ++c)
    {
        if (fastPath)
        {
            std::memcpy (fastInputRing[c].data() + fastPos, inputRing[c].data() + pos, (size_t) length * sizeof (float));
            wet[c] = fastOutputAccum[c].data() + fastPos;
        }
        else
        {
            wet[c] = outputAccum[c].data() + pos;
        }
    }

    // Back from mid and side to left and right.
    if (feed.midSide)
        for (int i = 0; i < length; ++i)
        {
            const float mid = wet[0][i];
            wet[0][i] = mid + wet[1][i];
            wet[1][i] = mid - wet[1][i];
        }

    float ramps[3][rampChunk];
    bool rampsHeld = false; // the chunk holds the targets throughout
    for (int done = 0; done < length; done += rampChunk)
    {
        const int chunk = std::min (rampChunk, length - done);
        if (mixRamp.isSmoothing() || outputGainRamp.isSmoothing() || bypassRamp.isSmoothing())
        {
            for (int i = 0; i < chunk; ++i)
            {
                ramps[0][i] = mixRamp.getNextValue();
                ramps[1][i] = outputGainRamp.getNextValue();
                ramps[2][i] = bypassRamp.getNextValue();
            }
            rampsHeld = false;
        }
        else if (! rampsHeld)
        {
            std::fill_n (ramps[0], rampChunk, mixRamp.getTargetValue());
            std::fill_n (ramps[1], rampChunk, outputGainRamp.getTargetValue());
            std::fill_n (ramps[2], rampChunk, bypassRamp.getTargetValue());
            rampsHeld = true;
        }

        const hopkernels::MixRamps mix { ramps[0], ramps[1], ramps[2], feed.delta };
        for (size_t c = 0; c < n; ++c)
            feed.outputMaximum = hopkernels::mixDryAndWet (x[c] + done, dryDelay[c].data() + delayPos + done,
                                                           wet[c] + done, chunk, mix, feed.outputMaximum, simdPath);
    }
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

    const int count = (params.stereo == 0 || numChannels == 1) ? 1 : numChannels;
    computeLogSpectra (numChannels, count, sidechainActive);
    for (int r = 0; r < count; ++r)
        detect (detectors[(size_t) r], detectedSpectrum (r, count, sidechainActive), channelReductionDb[(size_t) r].data(),
                params);

    detectionChannels = count;
    publishDisplaySnapshot (detectionChannels);
    return detectionChannels;
}

void SpectralEngine::computePowerSpectrum (const float* ring, float* spectrum, float* powerOut) noexcept
{
    // Windowed straight into the transform's own input; the ring's next write
    // position holds the oldest sample.
    hopkernels::windowFrame (ring, writePos, window.data(), fftSize, fft->samples(), simdPath);
    fft->forward (spectrum);
    hopkernels::binPower (spectrum, numBins, powerScale, powerOut, simdPath);
}

void SpectralEngine::computeLogSpectra (int numChannels, int count, bool sidechainActive) noexcept
{
    // The display and the short path's weights always show the main input.
    const float* mainPower = power[0].data();
    if (numChannels == 2)
    {
        for (size_t j = 0; j < (size_t) numBins; ++j)
            linkedPower[j] = (power[0][j] + power[1][j]) * 0.5f;
        mainPower = linkedPower.data();
    }
    powerToLogSpectrum (mainPower, mainPooledPower.data(), mainSpectrumDb.data());

    // One sidechain spectrum serves every detection channel.
    if (sidechainActive)
        powerToLogSpectrum (sidechainPower.data(), pooledPower.data(), detectionSpectrumDb[0].data());
    else if (count == 2)
        for (size_t r = 0; r < 2; ++r)
            powerToLogSpectrum (power[r].data(), pooledPower.data(), detectionSpectrumDb[r].data());
}

const float* SpectralEngine::detectedSpectrum (int row, int count, bool sidechainActive) const noexcept
{
    if (sidechainActive)
        return detectionSpectrumDb[0].data();
    return count == 1 ? mainSpectrumDb.data() : detectionSpectrumDb[(size_t) row].data();
}

void SpectralEngine::powerToLogSpectrum (const float* powerIn, float* pooledOut, float* dbOut) const noexcept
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
        pooledOut[k] = v + 1.0e-20f;
    }

    hopkernels::powerToDecibels (pooledOut, numLogBins, dbOut, simdPath);
}

void SpectralEngine::synthesiseHop (int numChannels, int count) noexcept
{
    computeBinGains (count);
    for (int c = 0; c < numChannels; ++c)
    {
        shapeSpectrum (c, count);
        fft->inverse();
        overlapAddFrame (c);
    }
}

void SpectralEngine::computeBinGains (int count) noexcept
{
    for (size_t r = 0; r < (size_t) count; ++r)
    {
        // Each FFT bin's reduction, interpolated at its place on the log axis.
        const float* reduction = channelReductionDb[r].data();
        float* gains = binGains[r].data();
        for (size_t j = 0; j < (size_t) numBins; ++j)
        {
            const auto i = (size_t) binLogIndex[j];
            gains[j] = reduction[i] + (reduction[i + 1] - reduction[i]) * binLogFrac[j];
        }

        // Bins without reduction stay exactly as analysed, so no reduction means
        // the input comes back unchanged.
        hopkernels::reductionToGains (gains, numBins, 1.0e-4f, gains, simdPath);
    }
}

void SpectralEngine::shapeSpectrum (int channel, int count) noexcept
{
    const auto& gains = binGains[count == 1 ? 0 : (size_t) channel];
    hopkernels::applyGains (fftBuffer[(size_t) channel].data(), gains.data(), numBins, fft->bins(), simdPath);
}

void SpectralEngine::overlapAddFrame (int channel) noexcept
{
    hopkernels::overlapAdd (fft->samples(), synthesisWindow.data(), writePos, fftSize,
                            outputAccum[(size_t) channel].data(), simdPath);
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
