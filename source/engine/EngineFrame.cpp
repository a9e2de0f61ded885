/*
 * Sizes and fills everything the spectral engine reads per hop from a sample rate and a quality:
 * transform sizes, analysis and synthesis windows, working buffers, and two-way tables between
 * linear FFT bins and a log axis running from 20 Hz to 22 kHz or 48% of the rate, whichever is
 * lower. prepare must run before reset, frequencyToLogBin or updateCurves, which read what it
 * sizes. It calls prepareFastPath only after the axis exists, since that maps short-transform bins
 * onto it. updateCurves then rebuilds per-log-bin sensitivity and smoothing coefficients only when
 * their settings change.
 */
#include "SensitivityCurve.h"
#include "SpectralEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float floorDb = -96.0f;
constexpr float axisMinHz = 20.0f;
constexpr double axisTopFraction = 0.48; // of the sample rate
constexpr double axisTopHz = 22000.0;

// Smallest order whose power of two reaches size: 2048 gives 11, and a size that is not a power of
// two rounds up, so 3000 gives 12.
int fftOrderFor (int size)
{
    int order = 0;
    while ((1 << order) < size)
        ++order;
    return order;
}

// Divides by size rather than size - 1, so w[0] is 0 and the window repeats with period size; that
// periodicity is what lets the quarter-hop overlap sum to a constant.
void fillPeriodicHann (std::vector<float>& window, int size)
{
    window.resize ((size_t) size);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));
}

// The inverse transform leaves the frame times its size: the synthesis window
// takes that 1 / size with the overlap-add scale, so that no pass rescales.
void fillSynthesisWindow (std::vector<float>& synthesis, const std::vector<float>& window, float olaGain)
{
    const float scale = olaGain / (float) window.size();
    synthesis.resize (window.size());
    for (size_t i = 0; i < window.size(); ++i)
        synthesis[i] = window[i] * scale;
}

template <typename T>
void assignAll (std::vector<T>& values, int size, T value)
{
    values.assign ((size_t) size, value);
}

template <typename T, size_t count>
void assignAll (std::array<std::vector<T>, count>& rows, int size, T value)
{
    for (auto& row : rows)
        row.assign ((size_t) size, value);
}

template <typename T, size_t count>
void fillAll (std::array<std::vector<T>, count>& rows, T value)
{
    for (auto& row : rows)
        std::fill (row.begin(), row.end(), value);
}
}

void SpectralEngine::prepare (double newSampleRate, int newQuality)
{
    // Unknown or implausibly low rates fall back to 48 kHz: the log axis collapses as its top nears 20 Hz.
    const double rate = (std::isfinite (newSampleRate) && newSampleRate >= 8000.0) ? newSampleRate : 48000.0;
    quality = std::clamp (newQuality, 0, numQualities - 1);
    simdPath = widestSimdPath();

    fftSize = fftSizeFor (rate, quality);
    hopSize = fftSize / 4;
    numBins = fftSize / 2 + 1;
    // Seconds per hop, e.g. 512 / 48000 ≈ 0.0107 s for N = 2048; updateCurves turns time constants
    // into per-hop coefficients with it.
    hopSeconds = (float) (hopSize / rate);
    fft = std::make_unique<RealFft> (fftOrderFor (fftSize));
    fillPeriodicHann (window, fftSize);

    // The squared periodic Hann summed over four frames at a quarter hop is 1.5.
    olaGain = 2.0f / 3.0f;
    // The periodic Hann sums to N / 2, so a bin-centred sine of amplitude A reaches magnitude A·N
    // / 4; times 16 / N² its power reads A².
    powerScale = 16.0f / ((float) fftSize * (float) fftSize);
    fillSynthesisWindow (synthesisWindow, window, olaGain);

    const int latency = latencyLengthFor (rate, quality);
    assignAll (inputRing, fftSize, 0.0f);
    assignAll (outputAccum, fftSize, 0.0f);
    assignAll (dryDelay, latency, 0.0f);
    assignAll (fftBuffer, 2 * fftSize, 0.0f);
    assignAll (power, numBins, 0.0f);
    assignAll (detectionSpectrumDb, numLogBins, floorDb);
    assignAll (channelReductionDb, numLogBins, 0.0f);
    for (auto& detector : detectors)
        detector.prepare();

    assignAll (sidechainRing, fftSize, 0.0f);
    assignAll (sidechainFftBuffer, 2 * fftSize, 0.0f);
    assignAll (sidechainPower, numBins, 0.0f);
    assignAll (linkedPower, numBins, 0.0f);
    assignAll (binGains, numBins, 1.0f);
    assignAll (mainPooledPower, numLogBins, 0.0f);
    assignAll (pooledPower, numLogBins, 0.0f);

    fMin = axisMinHz;
    // At 48 kHz, 0.48 × 48000 = 23040 is capped to 22000 Hz; at 44.1 kHz the top is 21168 Hz.
    fMax = (float) std::min (axisTopFraction * rate, axisTopHz);
    octavesPerLogBin = std::log2 (fMax / fMin) / (float) (numLogBins - 1);
    const auto binHz = (float) (rate / fftSize);

    assignAll (firstFftBin, numLogBins, 0);
    assignAll (lastFftBin, numLogBins, -1);
    assignAll (interpFftBin, numLogBins, 0);
    assignAll (interpFrac, numLogBins, 0.0f);
    assignAll (logBinHz, numLogBins, 0.0f);
    assignAll (earWeightDb, numLogBins, 0.0f);
    assignAll (twoBinWidth, numLogBins, 0.0f);
    assignAll (backgroundHalfWidth, numLogBins, 0);
    assignAll (spreadHalfWidth, numLogBins, 0);
    halfWidthsFactor = -1.0f;
    assignAll (presenceWeight, numLogBins, 0.0f);
    assignAll (timeScale, numLogBins, 0.0f);

    // FFT bins whose centres lie within half a log bin of f are pooled; where a
    // log bin is narrower than the FFT bin spacing it interpolates instead.
    const float halfLogBinDown = std::exp2 (-0.5f * octavesPerLogBin);
    const float halfLogBinUp = std::exp2 (0.5f * octavesPerLogBin);

    for (int k = 0; k < numLogBins; ++k)
    {
        const auto i = (size_t) k;
        const float f = std::exp2 ((float) k * octavesPerLogBin) * fMin;
        logBinHz[i] = f;
        earWeightDb[i] = perceptualWeightDb (f);

        // Bin 0 (DC) is never pooled; at low f, where half a log bin spans less than one bin
        // spacing, hi falls below lo and the else branch interpolates instead.
        const int lo = std::max (1, (int) std::ceil (halfLogBinDown * f / binHz));
        const int hi = std::min (numBins - 1, (int) std::floor (halfLogBinUp * f / binHz));

        if (hi >= lo)
        {
            firstFftBin[i] = lo;
            lastFftBin[i] = hi;
        }
        else
        {
            // Capped at numBins - 2 so the interpolation's upper neighbour, interpFftBin + 1, is
            // still a real bin.
            const float x = std::clamp (f / binHz, 0.0f, (float) (numBins - 2));
            interpFftBin[i] = (int) std::floor (x);
            interpFrac[i] = x - std::floor (x);
        }

        // How many log bins two FFT bin spacings cover at f; it shrinks as f rises, because the
        // spacing is fixed in Hz.
        twoBinWidth[i] = std::log2 ((f + 2.0f * binHz) / f) / octavesPerLogBin;

        // The presence region the squeal detector listens to.
        if (f >= 700.0f && f < 1000.0f)
            presenceWeight[i] = (f - 700.0f) / 300.0f;
        else if (f >= 1000.0f && f <= 7000.0f)
            presenceWeight[i] = 1.0f;
        else if (f > 7000.0f && f < 10000.0f)
            presenceWeight[i] = (10000.0f - f) / 3000.0f;

        // Time constants grow towards low frequencies.
        timeScale[i] = std::clamp (std::pow (1000.0f / f, 0.3f), 0.4f, 2.5f);
    }

    // Each FFT bin's place on the log axis, so that the next log bin always exists.
    assignAll (binLogIndex, numBins, 0);
    assignAll (binLogFrac, numBins, 0.0f);
    for (int j = 0; j < numBins; ++j)
    {
        const float f = (float) j * binHz;
        // Frequencies at or below fMin, DC included, sit on log bin 0; the cap keeps the floor at
        // most 2046, so index + 1 is at most 2047.
        const float y = f > fMin ? std::clamp (std::log2 (f / fMin) / octavesPerLogBin, 0.0f, 2046.999f) : 0.0f;
        binLogIndex[(size_t) j] = (int) std::floor (y);
        binLogFrac[(size_t) j] = y - std::floor (y);
    }

    midBandStart = frequencyToLogBin (150.0f);
    // The max keeps the mid band at least one log bin wide however low fMax is.
    midBandEnd = std::max (midBandStart + 1, frequencyToLogBin (std::min (fMax, 15000.0f)));

    fastPath = (quality == ultraLowLatencyQuality);
    // The short transform's size is the latency length, e.g. 256 at 48 kHz, so the short path and
    // the dry delay share one length.
    fastSize = latency;
    fastHop = fastSize / 4;
    fastBins = fastSize / 2 + 1;
    fastWritePos = 0;
    fastHopCounter = 0;
    detectionChannels = 1;
    if (fastPath)
        prepareFastPath (rate);
    else
        fastFft.reset();

    assignAll (sensitivityDb, numLogBins, 0.0f);
    assignAll (attackCoef, numLogBins, 0.0f);
    assignAll (releaseCoef, numLogBins, 0.0f);

    assignAll (mainSpectrumDb, numLogBins, floorDb);
    assignAll (combinedReductionDb, numLogBins, 0.0f);
    assignAll (detectorWork, numLogBins, 0.0f);
    assignAll (prefixSums, numLogBins + 1, 0.0);
    assignAll (backgroundWeights, numLogBins, 0.0);
    assignAll (backgroundLengthWeights, numLogBins, 0.0);
    assignAll (envelopePoints, numLogBins, 0);
    backgroundWindows.prepare();
    spreadWindows.prepare();
    peakList.clear();
    peakList.reserve ((size_t) numLogBins);
    // Built after presenceWeight and the mid band are filled, since it reads both.
    detectorConstants = detectorConstantsFor (hopSeconds, octavesPerLogBin, presenceWeight.data(), midBandStart,
                                              midBandEnd);

    mixRamp.reset (rate, 0.03);
    outputGainRamp.reset (rate, 0.03);
    bypassRamp.reset (rate, 0.02);

    // The -1 sentinels and curveDirty make the next updateCurves rebuild sensitivity and
    // coefficients for the new log axis and hop.
    lastAttackMs = -1.0f;
    lastReleaseMs = -1.0f;
    curveDirty = true;

    {
        // The display may be copying; it sees the new axis with the next frame.
        const juce::SpinLock::ScopedLockType lock (displayLock);
        snapshot.fMin = fMin;
        snapshot.fMax = fMax;
    }

    reset();

    // Published last, once every table is built; the reported latency is the short size on the
    // fast path and N otherwise.
    sampleRate.store (rate);
    latencySamples.store (fastPath ? fastSize : fftSize);
}

void SpectralEngine::prepareFastPath (double rate)
{
    fastFft = std::make_unique<RealFft> (fftOrderFor (fastSize));
    fillPeriodicHann (fastWindow, fastSize);
    fillSynthesisWindow (fastSynthesisWindow, fastWindow, olaGain);
    assignAll (fastInputRing, fastSize, 0.0f);
    assignAll (fastOutputAccum, fastSize, 0.0f);
    assignAll (fastGain, fastBins, 1.0f);
    assignAll (logPointGains, numLogBins, 1.0f);

    // Each short bin covers the log points between its edges; neighbours share a point.
    const auto fastBinHz = (float) (rate / fastSize);
    assignAll (fastFirstLogBin, fastBins, 0);
    assignAll (fastLastLogBin, fastBins, 0);
    for (int j = 0; j < fastBins; ++j)
    {
        // Bin j spans j ± half a spacing, clamped at 0 Hz for bin 0; rounded edges can put
        // neighbouring bins on one shared log point, and the max keeps first ≤ last.
        const float lo = std::max (((float) j - 0.5f) * fastBinHz, 0.0f);
        const float hi = ((float) j + 0.5f) * fastBinHz;
        const int first = frequencyToLogBin (lo);
        fastFirstLogBin[(size_t) j] = first;
        fastLastLogBin[(size_t) j] = std::max (first, frequencyToLogBin (hi));
    }
}

void SpectralEngine::reset()
{
    fillAll (inputRing, 0.0f);
    fillAll (outputAccum, 0.0f);
    fillAll (dryDelay, 0.0f);
    for (auto& detector : detectors)
        detector.reset();
    std::fill (sidechainRing.begin(), sidechainRing.end(), 0.0f);
    fillAll (fastInputRing, 0.0f);
    fillAll (fastOutputAccum, 0.0f);
    fillAll (fastGain, 1.0f);
    writePos = 0;
    hopCounter = 0;
    fastWritePos = 0;
    fastHopCounter = 0;
    snapSmoothers = true;
}

int SpectralEngine::frequencyToLogBin (float hz) const noexcept
{
    // The negated comparison also sends a NaN input to bin 0.
    if (! (hz > fMin))
        return 0;

    const float position = std::round (std::log2 (hz / fMin) / octavesPerLogBin);
    return (int) std::clamp (position, 0.0f, (float) (numLogBins - 1));
}

void SpectralEngine::updateCurves (const EngineParams& params)
{
    // Sensitivity is rebuilt only after prepare or when the curve settings change, one
    // sensitivityAtDb call per log bin.
    if (curveDirty || curveParamsDiffer (params.curve, appliedCurve))
    {
        for (size_t k = 0; k < (size_t) numLogBins; ++k)
            sensitivityDb[k] = sensitivityAtDb (logBinHz[k], params.curve, earWeightDb[k]);

        appliedCurve = params.curve;
        curveDirty = false;
    }

    if (std::abs (params.attack - lastAttackMs) > 1.0e-4f || std::abs (params.release - lastReleaseMs) > 1.0e-4f)
    {
        // Floors of 0.1 ms attack and 1 ms release keep the divisor in the exponent away from 0.
        const float attackSeconds = std::max (params.attack, 0.1f) * 0.001f;
        const float releaseSeconds = std::max (params.release, 1.0f) * 0.001f;

        for (size_t k = 0; k < (size_t) numLogBins; ++k)
        {
            // One-pole coefficient per hop, stretched at low frequencies by timeScale (about 2.0
            // at 100 Hz): hop 0.0107 s, release 110 ms and scale 1 give exp(-0.097) ≈ 0.908.
            attackCoef[k] = std::exp (-hopSeconds / (attackSeconds * timeScale[k]));
            releaseCoef[k] = std::exp (-hopSeconds / (releaseSeconds * timeScale[k]));
        }

        lastAttackMs = params.attack;
        lastReleaseMs = params.release;
    }
}
