#include "SpectralEngine.h"
#include "WindowFilters.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// A level that is not finite counts as the floor for this hop, so it cannot
// reach the detector's averages and poison them until the next prepare.
void sanitiseLevels (const float* spectrumDb, float* levelsDb) noexcept
{
    for (int k = 0; k < n; ++k)
        levelsDb[k] = std::abs (spectrumDb[k]) <= std::numeric_limits<float>::max() ? spectrumDb[k] : floorDb;
}

void seed (DetectorState& state, const float* levelsDb) noexcept
{
    std::copy (levelsDb, levelsDb + n, state.focusAverageDb.data());
    std::copy (levelsDb, levelsDb + n, state.previousDb.data());
    std::copy (levelsDb, levelsDb + n, state.slowDb.data());
    state.initialised = true;
}

//==============================================================================
// The per-bin loops that want wider vectors, each written once as an inline
// body and compiled for baseline x86-64 and for AVX2 (SimdDispatch.h).

// The focus average and the focused level; counts the bins at or above loudDb.
QZ_ALWAYS_INLINE int focusBody (const float* __restrict levelsDb, float* __restrict averageDb,
                                float* __restrict focusedDb, float coefficient, float focus, float loudDb) noexcept
{
    int loudBins = 0;
    for (int k = 0; k < n; ++k)
    {
        const float x = levelsDb[k];
        const float average = coefficient * averageDb[k] + (1.0f - coefficient) * x;
        averageDb[k] = average;
        const float below = x < average ? x : average;
        focusedDb[k] = x + focus * (below - x);
        loudBins += x >= loudDb ? 1 : 0;
    }
    return loudBins;
}

// Steps 10, 11 and 15 for one bin after another (see shapeInTime).
struct TimeShape
{
    float longTermCoef, unbias, protect;
    bool protecting;
    float squealRelease, relax;
};

QZ_ALWAYS_INLINE void shapeInTimeBody (const float* __restrict localMaxDb, const float* __restrict squealDb,
                                       const float* __restrict attackCoef, const float* __restrict releaseCoef,
                                       float* __restrict longTermDb, float* __restrict smoothedDb,
                                       float* __restrict squealEnvelopeDb, float* __restrict reductionDb,
                                       TimeShape s) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float longTerm = s.longTermCoef * longTermDb[k] + (1.0f - s.longTermCoef) * localMaxDb[k];
        longTermDb[k] = longTerm;

        const float free = reductionDb[k];
        const float ceilingDb = longTerm * s.unbias;
        const float held = s.protect * (ceilingDb < free ? ceilingDb : free) + (1.0f - s.protect) * free;
        const float target = s.protecting ? held : free;

        const float attack = attackCoef[k], release = releaseCoef[k], previous = smoothedDb[k];
        const float coefficient = target > previous ? attack : release;
        const float smoothed = target + coefficient * (previous - target);
        smoothedDb[k] = smoothed;

        const float squeal = squealDb[k], envelope = squealEnvelopeDb[k];
        const float released = squeal + s.squealRelease * (envelope - squeal);
        const float newEnvelope = squeal > envelope ? squeal : released;
        squealEnvelopeDb[k] = newEnvelope;
        const float relaxed = s.relax * smoothed;
        reductionDb[k] = newEnvelope < relaxed ? relaxed : newEnvelope;
    }
}

int focusBins (const float* levelsDb, float* averageDb, float* focusedDb, float coefficient, float focus,
               float loudDb) noexcept
{
    return focusBody (levelsDb, averageDb, focusedDb, coefficient, focus, loudDb);
}
void shapeBins (const float* localMaxDb, const float* squealDb, const float* attackCoef, const float* releaseCoef,
                float* longTermDb, float* smoothedDb, float* squealEnvelopeDb, float* reductionDb, TimeShape s) noexcept
{
    shapeInTimeBody (localMaxDb, squealDb, attackCoef, releaseCoef, longTermDb, smoothedDb, squealEnvelopeDb,
                     reductionDb, s);
}

QZ_TARGET_AVX2 int focusBinsAvx2 (const float* levelsDb, float* averageDb, float* focusedDb, float coefficient,
                                  float focus, float loudDb) noexcept
{
    return focusBody (levelsDb, averageDb, focusedDb, coefficient, focus, loudDb);
}
QZ_TARGET_AVX2 void shapeBinsAvx2 (const float* localMaxDb, const float* squealDb, const float* attackCoef,
                                   const float* releaseCoef, float* longTermDb, float* smoothedDb,
                                   float* squealEnvelopeDb, float* reductionDb, TimeShape s) noexcept
{
    shapeInTimeBody (localMaxDb, squealDb, attackCoef, releaseCoef, longTermDb, smoothedDb, squealEnvelopeDb,
                     reductionDb, s);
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
    peaks.clear();
    for (int j = 1; j < n - 1; ++j)
        if (targetDb[j] > minimumPeakDb && targetDb[j] >= targetDb[j - 1] && targetDb[j] > targetDb[j + 1])
            peaks.push_back ({ targetDb[j], j });
}

SharpnessWidths sharpnessWidthsFor (float sharpness, float octavesPerLogBin) noexcept
{
    const float peakOctaves = 0.25f * std::pow (0.125f, sharpness);
    return { peakOctaves,
             std::max (1, logBinsForOctaves (0.5f * peakOctaves, octavesPerLogBin)),
             std::max (2, logBinsForOctaves (0.5f * std::clamp (6.0f * peakOctaves, 1.0f / 3.0f, 1.5f),
                                             octavesPerLogBin)) };
}

DetectorConstants detectorConstantsFor (float hopSeconds, float octavesPerLogBin) noexcept
{
    DetectorConstants c;
    c.spreadMin = std::max (2, logBinsForOctaves (0.5f, octavesPerLogBin));
    c.protectHalfWidth = std::max (1, logBinsForOctaves (1.0f / 24.0f, octavesPerLogBin));
    c.squealHalfWidth = std::max (1, logBinsForOctaves (1.0f / 48.0f, octavesPerLogBin));
    for (size_t i = 0; i < c.harmonicOffsets.size(); ++i)
        c.harmonicOffsets[i] = logBinsForOctaves (std::log2 ((float) i + 2.0f), octavesPerLogBin);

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

    float* const levelsDb = work[6];
    sanitiseLevels (spectrumDb, levelsDb);

    if (! state.initialised)
        seed (state, levelsDb);

    float* const focusedDb = work[0];
    const bool silent = ! focusSpectrum (state, levelsDb, settings.focus, focusedDb);

    const auto widths = sharpnessWidthsFor (settings.sharpness, octavesPerLogBin);
    float* const envelopeDb = work[2];
    peakEnvelope (focusedDb, widths.envelopeHalfWidth, envelopeDb, work[1], work[3]);
    updateWindowHalfWidths (widths.backgroundMin, settings.protect);

    float* const mask = work[1];
    valleyMask (envelopeDb, mask, work[3]);

    float* const backgroundDb = work[3];
    robustBackground (envelopeDb, mask, backgroundDb);

    float* const prominenceDb = work[4];
    float* const spreadDb2 = work[5];
    prominenceAndSpread (envelopeDb, backgroundDb, prominenceDb, spreadDb2);

    reductionTargets (focusedDb, mask, prominenceDb, spreadDb2, silent, settings, reductionDb);

    if (settings.density > 0.001f && ! silent)
        addHarmonics (prominenceDb, widths.envelopeHalfWidth, settings, reductionDb, work[1], work[2], work[3]);

    float* const localMaxDb = work[4];
    slidingMaximum (reductionDb, localMaxDb, detectorConstants.protectHalfWidth, work[2], simdPath);

    const float relax = transientRelax (state, levelsDb, settings.transient);

    float* const riseDb = work[3];
    const float rising = risingFraction (state, levelsDb, riseDb);

    float* const squealReductionDb = work[1];
    squealMap (focusedDb, riseDb, rising, silent ? 0.0f : settings.squeal, work[2], work[5], squealReductionDb, work[2]);

    shapeInTime (state, localMaxDb, squealReductionDb, settings.protect, relax, reductionDb);
}

// Step 2: the one-pole focus average and the focused level. Returns whether any
// level reaches the silence threshold, i.e. whether the loudest does.
bool SpectralEngine::focusSpectrum (DetectorState& state, const float* levelsDb, float focus,
                                    float* focusedDb) const noexcept
{
    const float a = oneStepCoefficient (hopSeconds, 2.92f * focus * focus + 0.08f);
    float* const average = state.focusAverageDb.data();
    const int loudBins = simdPath == SimdPath::avx2 ? focusBinsAvx2 (levelsDb, average, focusedDb, a, focus, silenceDb)
                                                    : focusBins (levelsDb, average, focusedDb, a, focus, silenceDb);
    return loudBins > 0;
}

// Step 3: the peaks' envelope. Every bin that is the maximum of its own window
// is a point; points are joined by straight lines, then smoothed.
void SpectralEngine::peakEnvelope (const float* focusedDb, int halfWidth, float* envelopeDb, float* windowMaxDb,
                                   float* scratch) noexcept
{
    slidingMaximum (focusedDb, windowMaxDb, halfWidth, scratch, simdPath);

    int previous = -1;
    for (int i = 0; i < n; ++i)
    {
        if (focusedDb[i] < windowMaxDb[i])
            continue;

        if (previous < 0)
        {
            std::fill (envelopeDb, envelopeDb + i, focusedDb[i]);
        }
        else
        {
            const float slope = (focusedDb[i] - focusedDb[previous]) / (float) (i - previous);
            for (int k = previous + 1; k < i; ++k)
                envelopeDb[k] = focusedDb[previous] + (float) (k - previous) * slope;
        }

        envelopeDb[i] = focusedDb[i];
        previous = i;
    }

    if (previous < 0)
        std::copy (focusedDb, focusedDb + n, envelopeDb);
    else
        std::fill (envelopeDb + previous + 1, envelopeDb + n, focusedDb[previous]);

    movingAverage (envelopeDb, envelopeDb, std::max (1, halfWidth / 2), prefixSums[0].data(), simdPath);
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
    halfWidthsFactor = binsFactor;
    halfWidthsBackgroundMin = backgroundMin;
}

// Step 5: bins more than 30 dB below the loudest envelope within half an octave
// take no part in the background. The mask and the envelope under it are also
// the terms of the background's first prefix sums.
void SpectralEngine::valleyMask (const float* envelopeDb, float* mask, float* scratch) noexcept
{
    slidingMaximum (envelopeDb, mask, detectorConstants.spreadMin, scratch, simdPath);

    double* const maskTerms = detectorTerms[0].data();
    double* const maskedEnvelope = detectorTerms[1].data();
    for (int k = 0; k < n; ++k)
    {
        const float kept = envelopeDb[k] > mask[k] - valleyDepthDb ? 1.0f : 0.0f;
        mask[k] = kept;
        maskTerms[k] = (double) kept;
        maskedEnvelope[k] = (double) envelopeDb[k] * (double) kept;
    }
}

// Step 6: the masked average, re-taken three times with peaks clipped to 1.5 dB
// above the previous estimate, so that the peaks barely lift their own background.
// Where a window holds no masked bin the background is the envelope itself:
// every pass keeps it, as the envelope is below itself plus 1.5 dB.
void SpectralEngine::robustBackground (const float* envelopeDb, const float* mask, float* backgroundDb) noexcept
{
    float* const weights = backgroundWeights.data();
    double* const sums = prefixSums[0].data();
    buildPrefixSums (detectorTerms[0].data(), sums, simdPath);
    maskedWindowWeights (sums, backgroundWindows, weights, simdPath);

    double* const terms = detectorTerms[1].data();
    for (int pass = 0; pass <= backgroundPasses; ++pass)
    {
        buildPrefixSums (terms, sums, simdPath);
        maskedMeans (sums, backgroundWindows, weights, envelopeDb, backgroundDb, simdPath);

        if (pass < backgroundPasses)
            for (int k = 0; k < n; ++k)
            {
                const float ceilingDb = backgroundDb[k] + peakClipDb;
                const float clippedDb = ceilingDb < envelopeDb[k] ? ceilingDb : envelopeDb[k];
                terms[k] = (double) clippedDb * (double) mask[k];
            }
    }
}

// Step 7: the prominence over the background, and the mean square of the clamped
// prominence around each bin, which raises the threshold in busy spectra.
void SpectralEngine::prominenceAndSpread (const float* envelopeDb, const float* backgroundDb,
                                          float* prominenceDb, float* spreadDb2) noexcept
{
    double* const terms = detectorTerms[0].data();
    for (int k = 0; k < n; ++k)
    {
        const float prominence = envelopeDb[k] - backgroundDb[k];
        const float atLeast = prominence < -6.0f ? -6.0f : prominence;
        const float clamped = 2.0f < atLeast ? 2.0f : atLeast;
        prominenceDb[k] = prominence;
        terms[k] = (double) (clamped * clamped);
    }

    double* const sums = prefixSums[0].data();
    buildPrefixSums (terms, sums, simdPath);
    variableMeans (sums, spreadWindows, spreadDb2, simdPath);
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

    const float spreadScale = settings.selectivity + 0.5f;
    const float baseThresholdDb = 1.0f + 5.0f * settings.selectivity;
    const float kneeGain = 2.0f * settings.depth;

    // Every bin is computed and the excluded ones are then zeroed, without
    // branches, so that the loop vectorises.
    for (size_t k = 0; k < (size_t) n; ++k)
    {
        const float thresholdDb = (std::sqrt (spreadDb2[k]) + 0.25f) * spreadScale + baseThresholdDb - sensitivityDb[k];
        const float excessDb = prominenceDb[k] - thresholdDb;
        const float kneeDb = (excessDb + 1.5f) * (excessDb + 1.5f) / 6.0f;
        const float kneedDb = excessDb >= 1.5f ? excessDb : (excessDb <= -1.5f ? 0.0f : kneeDb);
        const float target = std::min (kneedDb * kneeGain, settings.range);
        const bool excluded = (focusedDb[k] <= floorDb) | (mask[k] == 0.0f);
        targetDb[k] = excluded ? 0.0f : target;
    }
}

// Step 9: the harmonics 2..8 of the 16 strongest peaks, each weaker by 0.8,
// skipped where the harmonic falls into a valley.
void SpectralEngine::addHarmonics (const float* prominenceDb, int envelopeHalfWidth, const DetectorSettings& settings,
                                   float* targetDb, float* harmonicsDb, float* widenedDb, float* scratch) noexcept
{
    collectReductionPeaks (targetDb, peakList);
    const auto kept = std::min ((size_t) maxHarmonicPeaks, peakList.size());
    std::partial_sort (peakList.begin(), peakList.begin() + (std::ptrdiff_t) kept, peakList.end(),
                       [] (const Peak& a, const Peak& b) { return a.reductionDb > b.reductionDb; });

    std::fill (harmonicsDb, harmonicsDb + n, 0.0f);
    for (size_t p = 0; p < kept; ++p)
    {
        float weight = settings.density;
        for (const int offset : detectorConstants.harmonicOffsets)
        {
            const int idx = peakList[p].logBin + offset;
            if (idx >= n)
                break;
            if (prominenceDb[idx] > -1.0f)
                harmonicsDb[idx] = std::max (harmonicsDb[idx], weight * peakList[p].reductionDb);
            weight *= harmonicDecay;
        }
    }

    slidingMaximum (harmonicsDb, widenedDb, envelopeHalfWidth, scratch, simdPath);
    movingAverage (widenedDb, widenedDb, std::max (1, envelopeHalfWidth / 2), prefixSums[0].data(), simdPath);

    for (int k = 0; k < n; ++k)
        targetDb[k] = std::min (std::max (targetDb[k], widenedDb[k]), settings.range);
}

// Step 12: the mid-band spectral flux against its running mean; returns the
// factor that relaxes the smoothed reduction during a transient.
float SpectralEngine::transientRelax (DetectorState& state, const float* levelsDb, float transient) const noexcept
{
    const float* const previous = state.previousDb.data();
    float rise = 0.0f;
    for (int k = midBandStart; k < midBandEnd; ++k)
        rise += std::max (levelsDb[k] - previous[k], 0.0f);

    const float flux = rise / (float) (midBandEnd - midBandStart);
    std::copy (levelsDb, levelsDb + n, state.previousDb.data());

    const float onset = clamp01 ((flux / (state.fluxMean + 0.25f) - 1.6f) / 1.5f);
    state.fluxMean += detectorConstants.fluxMeanRate * (flux - state.fluxMean);
    state.transientEnvelope = std::max (detectorConstants.transientDecay * state.transientEnvelope, onset);

    return 1.0f - state.transientEnvelope * transient;
}

// Step 13: how much each mid-band bin stands above its 0.25 s average, and the
// fraction of them rising by more than 6 dB.
float SpectralEngine::risingFraction (DetectorState& state, const float* levelsDb, float* riseDb) const noexcept
{
    float* const slow = state.slowDb.data();
    int risingBins = 0;
    for (int k = midBandStart; k < midBandEnd; ++k)
    {
        riseDb[k] = levelsDb[k] - slow[k];
        risingBins += riseDb[k] > 6.0f ? 1 : 0;
    }

    const float c = detectorConstants.slowCoef;
    for (int k = 0; k < n; ++k)
        slow[k] = c * slow[k] + (1.0f - c) * levelsDb[k];

    return (float) risingBins / (float) (midBandEnd - midBandStart);
}

// Step 14: narrow tones in the presence region that stand out locally and rose
// quickly, unless much of the spectrum rose with them.
void SpectralEngine::squealMap (const float* focusedDb, const float* riseDb, float rising, float squeal,
                                float* localDb, float* squealDb, float* widenedDb, float* scratch) noexcept
{
    const float gate = clamp01 (1.0f - (rising - 0.25f) / 0.2f);
    if (squeal <= 0.001f || gate <= 0.0f)
    {
        std::fill (widenedDb, widenedDb + n, 0.0f);
        return;
    }

    movingAverage (focusedDb, localDb, detectorConstants.spreadMin, prefixSums[0].data(), simdPath);

    const float localMarginDb = 6.0f - 3.0f * squeal;
    const float riseMarginDb = 10.0f - 4.0f * squeal;
    const float slope = 1.0f + 2.0f * squeal;
    const float ceilingDb = 6.0f + 18.0f * squeal;

    std::fill (squealDb, squealDb + n, 0.0f);
    for (int k = midBandStart; k < midBandEnd; ++k)
    {
        const float presence = presenceWeight[(size_t) k];
        if (presence <= 0.0f || focusedDb[k] <= floorDb)
            continue;

        const float z = std::min (focusedDb[k] - localDb[k] - localMarginDb, riseDb[k] - riseMarginDb);
        if (z > 0.0f)
            squealDb[k] = std::min (z * slope, ceilingDb) * presence * gate;
    }

    slidingMaximum (squealDb, widenedDb, detectorConstants.squealHalfWidth, scratch, simdPath);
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

    const auto bins = simdPath == SimdPath::avx2 ? shapeBinsAvx2 : shapeBins;
    bins (localMaxDb, squealDb, attackCoef.data(), releaseCoef.data(), state.longTermReductionDb.data(),
          state.smoothedReductionDb.data(), state.squealEnvelopeDb.data(), reductionDb, shape);
}
