#include "DetectorBins.h"
#include "SpectralEngine.h"
#include "WindowFilters.h"

#include <algorithm>
#include <cmath>

// Once per hop and detection channel: find narrow peaks that stand out from a
// robust estimate of their surroundings, compare their prominence with a
// threshold from the selectivity and the sensitivity curve, then shape the
// reduction in frequency (harmonics, note protection) and in time (attack,
// release, transients, squeal).

namespace
{
constexpr int n = numLogBins;
constexpr float floorDb = -96.0f;
constexpr float silenceDb = -90.0f;
constexpr float valleyDepthDb = 30.0f;
constexpr float peakClipDb = 1.5f;
constexpr int backgroundPasses = 3;
constexpr float minimumPeakDb = 0.5f;
constexpr int maxHarmonicPeaks = 16;
constexpr float harmonicDecay = 0.8f;

float clamp01 (float v) noexcept
{
    return v < 0.0f ? 0.0f : std::min (1.0f, v);
}

float oneStepCoefficient (float hopSeconds, float timeConstantSeconds) noexcept
{
    return std::exp (-hopSeconds / timeConstantSeconds);
}

void seed (DetectorState& state, const float* spectrumDb) noexcept
{
    for (size_t k = 0; k < (size_t) n; ++k)
        state.focusAverageDb[k] = state.previousDb[k] = state.slowDb[k] = finiteLevel (spectrumDb[k], floorDb);
    state.initialised = true;
}
}

DetectorSettings::DetectorSettings (const EngineParams& params) noexcept
    : focus (clamp01 (params.focus)),
      sharpness (clamp01 (params.sharpness)),
      selectivity (clamp01 (params.selectivity)),
      depth (clamp01 (params.depth)),
      density (clamp01 (params.density)),
      transient (clamp01 (params.transient)),
      squeal (clamp01 (params.squeal)),
      range (std::max (params.range, 0.0f)),
      protect (params.sidechain ? 0.0f : clamp01 (params.protect))
{
}

int logBinsForOctaves (float octaves, float octavesPerLogBin) noexcept
{
    return (int) std::round (octaves / octavesPerLogBin);
}

float softKnee (float excessDb) noexcept
{
    if (excessDb <= -1.5f)
        return 0.0f;
    if (excessDb >= 1.5f)
        return excessDb;
    return (excessDb + 1.5f) * (excessDb + 1.5f) / 6.0f;
}

void collectReductionPeaks (const float* targetDb, std::vector<Peak>& peaks) noexcept
{
    // Most bins are not reduced at all: a block without a target above the
    // minimum holds no peak.
    constexpr int block = 8;
    static_assert (n % block == 0, "the axis splits into whole blocks");

    peaks.clear();
    for (int start = 0; start < n; start += block)
    {
        bool reduced = false;
        for (int j = start; j < start + block; ++j)
            reduced |= targetDb[j] > minimumPeakDb;
        if (! reduced)
            continue;

        // One branch per bin, taken only at a peak.
        for (int j = std::max (1, start); j < std::min (n - 1, start + block); ++j)
            if ((targetDb[j] > minimumPeakDb) & (targetDb[j] >= targetDb[j - 1]) & (targetDb[j] > targetDb[j + 1]))
                peaks.push_back ({ targetDb[j], j });
    }
}

SharpnessWidths sharpnessWidthsFor (float sharpness, float octavesPerLogBin) noexcept
{
    const float peakOctaves = 0.25f * std::pow (0.125f, sharpness);
    return { peakOctaves,
             std::max (1, logBinsForOctaves (0.5f * peakOctaves, octavesPerLogBin)),
             std::max (2, logBinsForOctaves (0.5f * std::clamp (6.0f * peakOctaves, 1.0f / 3.0f, 1.5f),
                                             octavesPerLogBin)) };
}

DetectorConstants detectorConstantsFor (float hopSeconds, float octavesPerLogBin, const float* presenceWeight,
                                        int midBandStart, int midBandEnd) noexcept
{
    DetectorConstants c;
    c.spreadMin = std::max (2, logBinsForOctaves (0.5f, octavesPerLogBin));
    c.protectHalfWidth = std::max (1, logBinsForOctaves (1.0f / 24.0f, octavesPerLogBin));
    c.squealHalfWidth = std::max (1, logBinsForOctaves (1.0f / 48.0f, octavesPerLogBin));
    for (size_t i = 0; i < c.harmonicOffsets.size(); ++i)
        c.harmonicOffsets[i] = logBinsForOctaves (std::log2 ((float) i + 2.0f), octavesPerLogBin);

    c.squealFrom = midBandStart;
    while (c.squealFrom < midBandEnd && presenceWeight[c.squealFrom] <= 0.0f)
        ++c.squealFrom;
    c.squealTo = midBandEnd;
    while (c.squealTo > c.squealFrom && presenceWeight[c.squealTo - 1] <= 0.0f)
        --c.squealTo;

    c.protectCoef = oneStepCoefficient (hopSeconds, 2.5f);
    c.fluxMeanRate = 1.0f - oneStepCoefficient (hopSeconds, 0.4f);
    c.transientDecay = oneStepCoefficient (hopSeconds, 0.06f);
    c.slowCoef = oneStepCoefficient (hopSeconds, 0.25f);
    c.squealRelease = oneStepCoefficient (hopSeconds, 0.08f);
    return c;
}

void SpectralEngine::detect (DetectorState& state, const float* spectrumDb, float* reductionDb, const EngineParams& params)
{
    const DetectorSettings settings (params);
    float* work[7];
    for (size_t i = 0; i < detectorWork.size(); ++i)
        work[i] = detectorWork[i].data();

    if (! state.initialised)
        seed (state, spectrumDb);

    float* const levelsDb = work[6];
    float* const focusedDb = work[0];
    const bool silent = ! focusSpectrum (state, spectrumDb, settings.focus, levelsDb, focusedDb);

    const auto widths = sharpnessWidthsFor (settings.sharpness, octavesPerLogBin);
    float* const envelopeDb = work[2];
    peakEnvelope (focusedDb, widths.envelopeHalfWidth, envelopeDb, work[1], work[3]);
    updateWindowHalfWidths (widths.backgroundMin, settings.protect);

    float* const mask = work[1];
    const bool wholeMask = valleyMask (envelopeDb, mask, work[3], work[4]);

    float* const backgroundDb = work[3];
    robustBackground (envelopeDb, mask, wholeMask, backgroundDb);

    float* const prominenceDb = work[4];
    float* const spreadDb2 = work[5];
    prominenceAndSpread (envelopeDb, backgroundDb, prominenceDb, spreadDb2);

    reductionTargets (focusedDb, mask, prominenceDb, spreadDb2, silent, settings, reductionDb);

    if (settings.density > 0.001f && ! silent)
        addHarmonics (prominenceDb, widths.envelopeHalfWidth, settings, reductionDb, work[1], work[2]);

    float* const localMaxDb = work[4];
    slidingMaximum (reductionDb, localMaxDb, detectorConstants.protectHalfWidth, work[2], simdPath);

    float* const riseDb = work[3];
    float rising = 0.0f;
    const float relax = transientsAndRises (state, levelsDb, settings.transient, riseDb, rising);

    float* const squealReductionDb = work[1];
    squealMap (focusedDb, riseDb, rising, silent ? 0.0f : settings.squeal, work[2], work[5], squealReductionDb);

    shapeInTime (state, localMaxDb, squealReductionDb, settings.protect, relax, reductionDb);
}

// Step 2: the one-pole focus average and the focused level, from the levels with
// any that is not finite counted as the floor for this hop, so that it cannot
// reach the averages and poison them until the next prepare. Returns whether
// the hop is loud enough, i.e. whether any level reaches the silence threshold.
bool SpectralEngine::focusSpectrum (DetectorState& state, const float* spectrumDb, float focus, float* levelsDb,
                                    float* focusedDb) const noexcept
{
    const float a = oneStepCoefficient (hopSeconds, 2.92f * focus * focus + 0.08f);
    return focusBins (spectrumDb, levelsDb, state.focusAverageDb.data(), focusedDb, a, focus, floorDb, silenceDb,
                      simdPath) > 0;
}

// Step 3: the peaks' envelope. Every bin that is the maximum of its own window
// is a point; points are joined by straight lines, then smoothed.
void SpectralEngine::peakEnvelope (const float* focusedDb, int halfWidth, float* envelopeDb, float* windowMaxDb,
                                   float* scratch) noexcept
{
    slidingMaximum (focusedDb, windowMaxDb, halfWidth, scratch, simdPath);

    // The points in order, gathered without a branch per bin.
    int* const points = envelopePoints.data();
    int numPoints = 0;
    for (int i = 0; i < n; ++i)
    {
        points[numPoints] = i;
        numPoints += focusedDb[i] >= windowMaxDb[i] ? 1 : 0;
    }

    // The joined points, written as the terms of the prefix sums that smooth them.
    double* const raw = prefixSums[0].data() + 1;
    if (numPoints == 0)
    {
        std::copy (focusedDb, focusedDb + n, raw);
    }
    else
    {
        // The slopes first, so that the divisions overlap.
        float* const slopes = scratch;
        for (int p = 1; p < numPoints; ++p)
            slopes[p] = (focusedDb[points[p]] - focusedDb[points[p - 1]]) / (float) (points[p] - points[p - 1]);

        const int first = points[0], last = points[numPoints - 1];
        std::fill (raw, raw + first, (double) focusedDb[first]);
        for (int p = 1; p < numPoints; ++p)
        {
            const int from = points[p - 1], to = points[p];
            const float base = focusedDb[from], slope = slopes[p];
            raw[from] = (double) base;
            for (int k = from + 1; k < to; ++k)
                raw[k] = (double) (base + (float) (k - from) * slope);
        }
        raw[last] = (double) focusedDb[last];
        std::fill (raw + last + 1, raw + n, (double) focusedDb[last]);
    }

    evenMeans (sumInPlace (prefixSums[0].data()), 0, std::max (1, halfWidth / 2), 0, n, envelopeDb, simdPath);
}

// Step 4: the background and spread windows, never narrower than a few FFT
// bins. Rewritten only when the protect amount or the sharpness moved.
void SpectralEngine::updateWindowHalfWidths (int backgroundMin, float protect) noexcept
{
    const float binsFactor = 4.0f - 2.5f * protect;
    if (binsFactor == halfWidthsFactor && backgroundMin == halfWidthsBackgroundMin)
        return;

    const int spreadMin = detectorConstants.spreadMin;
    for (size_t k = 0; k < (size_t) n; ++k)
    {
        const auto c = (int) std::ceil (binsFactor * twoBinWidth[k]);
        backgroundHalfWidth[k] = std::max (backgroundMin, c);
        spreadHalfWidth[k] = std::max (spreadMin, c);
    }

    backgroundUniformFrom = uniformHalfWidthStart (backgroundHalfWidth.data());
    spreadUniformFrom = uniformHalfWidthStart (spreadHalfWidth.data());
    backgroundWindows.build (backgroundHalfWidth.data(), backgroundUniformFrom);
    spreadWindows.build (spreadHalfWidth.data(), spreadUniformFrom);
    // The weights a mask that keeps every bin gives: 1 / length, in single precision.
    for (size_t k = 0; k < (size_t) n; ++k)
        backgroundLengthWeights[k] = (double) (float) backgroundWindows.inverseLength[k];

    halfWidthsFactor = binsFactor;
    halfWidthsBackgroundMin = backgroundMin;
}

// Step 5: bins more than 30 dB below the loudest envelope within half an octave
// take no part in the background. The envelope under the mask is also the
// terms of the background's first prefix sums, written where those are summed.
// Returns whether the mask keeps every bin.
bool SpectralEngine::valleyMask (const float* envelopeDb, float* mask, float* localMaxDb, float* scratch) noexcept
{
    slidingMaximum (envelopeDb, localMaxDb, detectorConstants.spreadMin, scratch, simdPath);
    return valleyBins (envelopeDb, localMaxDb, mask, prefixSums[1].data() + 1, valleyDepthDb) == n;
}

// Step 6: the masked average, re-taken three times with peaks clipped to 1.5 dB
// above the previous estimate, so that the peaks barely lift their own background.
// Where a window holds no masked bin the background is the envelope itself:
// every pass keeps it, as the envelope is below itself plus 1.5 dB. A mask that
// keeps every bin weighs each window by its length.
void SpectralEngine::robustBackground (const float* envelopeDb, const float* mask, bool wholeMask,
                                       float* backgroundDb) noexcept
{
    double* terms = prefixSums[1].data();
    double* next = prefixSums[0].data();
    const double* weights = backgroundLengthWeights.data();
    if (! wholeMask)
    {
        std::copy (mask, mask + n, next + 1);
        maskedWindowWeights (sumInPlace (next), backgroundWindows, backgroundWeights.data());
        weights = backgroundWeights.data();
    }

    for (int pass = 0; pass < backgroundPasses; ++pass)
    {
        maskedClippedTerms (sumInPlace (terms), backgroundWindows, weights, envelopeDb, mask, peakClipDb, next + 1,
                            simdPath);
        std::swap (terms, next);
    }

    maskedMeans (sumInPlace (terms), backgroundWindows, weights, envelopeDb, backgroundDb);
}

// Step 7: the prominence over the background, and the mean square of the clamped
// prominence around each bin, which raises the threshold in busy spectra.
void SpectralEngine::prominenceAndSpread (const float* envelopeDb, const float* backgroundDb,
                                          float* prominenceDb, float* spreadDb2) noexcept
{
    double* const terms = prefixSums[0].data();
    prominenceBins (envelopeDb, backgroundDb, prominenceDb, terms + 1, simdPath);
    variableMeans (sumInPlace (terms), spreadWindows, spreadDb2, simdPath);
}

// Step 8: the threshold from the spread, the selectivity and the sensitivity,
// and the target through the soft knee, limited by range.
void SpectralEngine::reductionTargets (const float* focusedDb, const float* mask, const float* prominenceDb,
                                       const float* spreadDb2, bool silent, const DetectorSettings& settings,
                                       float* targetDb) const noexcept
{
    if (silent)
    {
        std::fill (targetDb, targetDb + n, 0.0f);
        return;
    }

    const TargetShape shape { settings.selectivity + 0.5f, 1.0f + 5.0f * settings.selectivity, 2.0f * settings.depth,
                              settings.range, floorDb };
    targetBins (prominenceDb, spreadDb2, sensitivityDb.data(), focusedDb, mask, targetDb, shape, simdPath);
}

// Step 9: the harmonics 2..8 of the 16 strongest peaks, each weaker by 0.8,
// skipped where the harmonic falls into a valley. Only the bins that the
// widened harmonics reach can change.
void SpectralEngine::addHarmonics (const float* prominenceDb, int envelopeHalfWidth, const DetectorSettings& settings,
                                   float* targetDb, float* widenedDb, float* smoothedDb) noexcept
{
    collectReductionPeaks (targetDb, peakList);
    const auto kept = std::min ((size_t) maxHarmonicPeaks, peakList.size());
    std::partial_sort (peakList.begin(), peakList.begin() + (std::ptrdiff_t) kept, peakList.end(),
                       [] (const Peak& a, const Peak& b) { return a.reductionDb > b.reductionDb; });

    // Calls take (bin, reduction) for each harmonic outside the valleys.
    const auto forEachHarmonic = [&] (auto&& take)
    {
        for (size_t p = 0; p < kept; ++p)
        {
            float weight = settings.density;
            for (const int offset : detectorConstants.harmonicOffsets)
            {
                const int bin = peakList[p].logBin + offset;
                if (bin >= n)
                    break;
                if (prominenceDb[bin] > -1.0f)
                    take (bin, weight * peakList[p].reductionDb);
                weight *= harmonicDecay;
            }
        }
    };

    // Each harmonic widens to the maximum over its window: painted one by one
    // over the bins they reach.
    const int h = envelopeHalfWidth;
    int from = n, to = 0;
    forEachHarmonic ([&] (int bin, float)
    {
        from = std::min (from, bin - h);
        to = std::max (to, bin + h + 1);
    });
    from = std::max (0, from);
    to = std::min (n, to);
    if (from >= to)
        return;

    std::fill (widenedDb + from, widenedDb + to, 0.0f);
    forEachHarmonic ([&] (int bin, float reductionDb)
    {
        for (int k = std::max (0, bin - h); k < std::min (n, bin + h + 1); ++k)
            widenedDb[k] = std::max (widenedDb[k], reductionDb);
    });

    // Smoothed, they reach halfWidth further, reading as far again.
    const int halfWidth = std::max (1, h / 2);
    const int reachFrom = std::max (0, from - halfWidth), reachTo = std::min (n, to + halfWidth);
    std::fill (widenedDb + std::max (0, reachFrom - halfWidth), widenedDb + from, 0.0f);
    std::fill (widenedDb + to, widenedDb + std::min (n, reachTo + halfWidth), 0.0f);
    movingAverage (widenedDb, smoothedDb, halfWidth, reachFrom, reachTo, prefixSums[0].data(), simdPath);

    for (int k = reachFrom; k < reachTo; ++k)
        targetDb[k] = std::min (std::max (targetDb[k], smoothedDb[k]), settings.range);
}

// Steps 12 and 13. The mid-band spectral flux against its running mean gives
// the factor that relaxes the smoothed reduction during a transient (returned);
// riseDb is how much each mid-band bin stands above its 0.25 s average, and
// rising the fraction of them rising by more than 6 dB.
float SpectralEngine::transientsAndRises (DetectorState& state, const float* levelsDb, float transient, float* riseDb,
                                          float& rising) const noexcept
{
    const auto rise = midBandBins (levelsDb, state.previousDb.data(), state.slowDb.data(), riseDb, midBandStart,
                                   midBandEnd, 6.0f, simdPath);
    followLevels (levelsDb, state.previousDb.data(), state.slowDb.data(), detectorConstants.slowCoef, simdPath);

    const auto bandBins = (float) (midBandEnd - midBandStart);
    const float flux = rise.flux / bandBins;
    rising = (float) rise.risingBins / bandBins;

    const float onset = clamp01 ((flux / (state.fluxMean + 0.25f) - 1.6f) / 1.5f);
    state.fluxMean += detectorConstants.fluxMeanRate * (flux - state.fluxMean);
    state.transientEnvelope = std::max (detectorConstants.transientDecay * state.transientEnvelope, onset);

    return 1.0f - state.transientEnvelope * transient;
}

// Step 14: narrow tones in the presence region that stand out locally and rose
// quickly, unless much of the spectrum rose with them.
void SpectralEngine::squealMap (const float* focusedDb, const float* riseDb, float rising, float squeal,
                                float* localDb, float* squealDb, float* widenedDb) noexcept
{
    const float gate = clamp01 (1.0f - (rising - 0.25f) / 0.2f);
    if (squeal <= 0.001f || gate <= 0.0f)
    {
        std::fill (widenedDb, widenedDb + n, 0.0f);
        return;
    }

    // Only the mid-band bins with presence weight can squeal; widened, they
    // reach as far as the window, reading as far again.
    const int from = detectorConstants.squealFrom, to = detectorConstants.squealTo;
    movingAverage (focusedDb, localDb, detectorConstants.spreadMin, from, to, prefixSums[0].data(), simdPath);

    const SquealShape shape { 6.0f - 3.0f * squeal, 10.0f - 4.0f * squeal, 1.0f + 2.0f * squeal, 6.0f + 18.0f * squeal,
                              gate, floorDb };
    const int h = detectorConstants.squealHalfWidth;
    const int reachFrom = std::max (0, from - h), reachTo = std::min (n, to + h);
    std::fill (squealDb + std::max (0, reachFrom - h), squealDb + from, 0.0f);
    squealBins (focusedDb, localDb, riseDb, presenceWeight.data(), squealDb, from, to, shape, simdPath);
    std::fill (squealDb + to, squealDb + std::min (n, reachTo + h), 0.0f);

    // The local levels are spent: their room holds the widening's spans.
    std::fill (widenedDb, widenedDb + reachFrom, 0.0f);
    slidingMaximum (squealDb, widenedDb, h, reachFrom, reachTo, localDb, simdPath);
    std::fill (widenedDb + reachTo, widenedDb + n, 0.0f);
}

// Steps 10, 11 and 15 bin by bin. Note protection: a reduction that rises
// suddenly is held to 1.5 times its long-term level, while a steady one passes
// unchanged. Attack and release: per-bin one-pole smoothing, faster for a rising
// reduction. Output: the squeal envelope (instant attack, 0.08 s release)
// against the smoothed reduction relaxed by transients; the larger is the hop's
// reduction. localMaxDb is the local maximum of the reduction target.
void SpectralEngine::shapeInTime (DetectorState& state, const float* localMaxDb, const float* squealDb,
                                  float protect, float relax, float* reductionDb) const noexcept
{
    const float a = detectorConstants.protectCoef;
    state.warmup = a * state.warmup + (1.0f - a);
    const TimeShape shape { a, 1.5f / std::max (state.warmup, 1.0e-6f), protect, protect > 0.001f,
                            detectorConstants.squealRelease, relax };
    timeBins (localMaxDb, squealDb, attackCoef.data(), releaseCoef.data(), state.longTermReductionDb.data(),
              state.smoothedReductionDb.data(), state.squealEnvelopeDb.data(), reductionDb, shape, simdPath);
}
