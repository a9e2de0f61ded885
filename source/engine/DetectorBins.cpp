/*
 * Holds the resonance detector's per-bin kernels, each a loop over all numLogBins bins or over a
 * [from, to) range. Each kernel is written once as an always-inline body. An AVX2 wrapper expands
 * that body under the AVX2 target, and each public function picks the wrapper or the baseline body
 * from its SimdPath argument; valleyBins always runs the baseline body. The kernels keep no state
 * of their own: running averages, previous levels and envelopes live in caller-owned arrays that
 * each call reads and rewrites in place.
 */
#include "DetectorBins.h"

#include "DisplaySnapshot.h"

#include <cmath>

namespace
{
constexpr int n = numLogBins;

// Bodies: plain loops over raw arrays, no calls that the compiler could leave
// out of line, so that each wrapper below compiles the whole loop for its target.

QZ_ALWAYS_INLINE int focusBody (const float* __restrict spectrumDb, float* __restrict levelsDb,
                                float* __restrict averageDb, float* __restrict focusedDb, float coefficient,
                                float focus, float floorDb, float loudDb) noexcept
{
    int loudBins = 0;
    for (int k = 0; k < n; ++k)
    {
        const float x = finiteLevel (spectrumDb[k], floorDb);
        levelsDb[k] = x;
        // One-pole average: coefficient 0 makes it equal x, and values near 1 follow slowly. For
        // example, coefficient 0.9, old average -96 and x -20 give -88.4.
        const float average = coefficient * averageDb[k] + (1.0f - coefficient) * x;
        averageDb[k] = average;
        const float below = x < average ? x : average;
        // Moves x towards min(x, average) by focus, so levels above the average are pulled down
        // and levels below it stay as they are. For example, x -20, average -30 and focus 0.5 give
        // -25.
        focusedDb[k] = x + focus * (below - x);
        // Counts the level after any non-finite value has become floorDb.
        loudBins += x >= loudDb ? 1 : 0;
    }
    return loudBins;
}

QZ_ALWAYS_INLINE int valleyBody (const float* __restrict envelopeDb, const float* __restrict localMaxDb,
                                 float* __restrict mask, double* __restrict maskedEnvelope, float depthDb) noexcept
{
    int kept = 0;
    for (int k = 0; k < n; ++k)
    {
        const float e = envelopeDb[k];
        // Strictly above: with localMax -20 and depthDb 6, a bin at -26 is dropped and one at
        // -25.9 is kept.
        const float m = e > localMaxDb[k] - depthDb ? 1.0f : 0.0f;
        mask[k] = m;
        // The product is formed in float and then widened, so a dropped bin adds zero to the
        // double sums taken over these terms.
        maskedEnvelope[k] = (double) (e * m);
        kept += m > 0.0f ? 1 : 0;
    }
    return kept;
}

// The square of the prominence clamped to -6..2 dB is the square itself up to
// the clamp's square on either side.
QZ_ALWAYS_INLINE void prominenceBody (const float* __restrict envelopeDb, const float* __restrict backgroundDb,
                                      float* __restrict prominenceDb, double* __restrict spreadTerms) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float prominence = envelopeDb[k] - backgroundDb[k];
        const float square = prominence * prominence;
        // Picking the cap by sign squares the clamped value without clamping first. For example,
        // prominence -8 gives 64, capped at 36; 1.5 gives 2.25; 3 gives 9, capped at 4.
        const float clampSquare = prominence < 0.0f ? 36.0f : 4.0f;
        prominenceDb[k] = prominence;
        spreadTerms[k] = (double) (square < clampSquare ? square : clampSquare);
    }
}

// Blocks of bins whose prominence stays 1.5 dB below the lowest threshold that
// any spread allows (the threshold grows with the spread) are 0 without the
// square root and the knee.
constexpr int targetBlock = 8;
static_assert (n % targetBlock == 0, "the axis splits into whole blocks");

QZ_ALWAYS_INLINE void targetBody (const float* __restrict prominenceDb, const float* __restrict spreadDb2,
                                  const float* __restrict sensitivityDb, const float* __restrict focusedDb,
                                  const float* __restrict mask, float* __restrict targetDb, TargetShape s) noexcept
{
    // This is the threshold the loop below computes when spreadDb2 is 0. A block is skipped only
    // when every bin's excess over it is at or below -1.5, where the knee already gives 0.
    const float lowestBaseDb = 0.25f * s.spreadScale + s.baseThresholdDb;

    for (int block = 0; block < n; block += targetBlock)
    {
        bool reachable = false;
        for (int k = block; k < block + targetBlock; ++k)
            reachable |= prominenceDb[k] - (lowestBaseDb - sensitivityDb[k]) > -1.5f;

        if (! reachable)
        {
            // Skipped blocks write 0 whatever the mask says, the same value that excluded bins
            // get.
            for (int k = block; k < block + targetBlock; ++k)
                targetDb[k] = 0.0f;
            continue;
        }

        for (int k = block; k < block + targetBlock; ++k)
        {
            // Example: spreadDb2 4, spreadScale 2, baseThresholdDb 3 and sensitivityDb 1 give (2 +
            // 0.25) * 2 + 3 - 1 = 6.5 dB.
            const float thresholdDb = (std::sqrt (spreadDb2[k]) + 0.25f) * s.spreadScale + s.baseThresholdDb
                                      - sensitivityDb[k];
            const float excessDb = prominenceDb[k] - thresholdDb;
            const float kneeDb = (excessDb + 1.5f) * (excessDb + 1.5f) / 6.0f;
            // Between -1.5 and 1.5 the excess goes through a quadratic that is 0 with slope 0 at
            // -1.5 and 1.5 with slope 1 at 1.5, so it joins 0 below and the excess itself above.
            // For example, excess 0 gives 0.375 and excess 0.5 gives about 0.667.
            const float kneedDb = excessDb >= 1.5f ? excessDb : (excessDb <= -1.5f ? 0.0f : kneeDb);
            const float scaled = kneedDb * s.kneeGain;
            const float target = s.rangeDb < scaled ? s.rangeDb : scaled;
            // The bitwise or evaluates both tests without a branch. Bins at or below floorDb, or
            // masked off, get 0 even though their knee was computed.
            const bool excluded = (focusedDb[k] <= s.floorDb) | (mask[k] == 0.0f);
            targetDb[k] = excluded ? 0.0f : target;
        }
    }
}

// The flux is summed in eight lanes side by side, joined in a fixed order.
constexpr int fluxLanes = 8;

QZ_ALWAYS_INLINE MidBandRise midBandBody (const float* __restrict levelsDb, const float* __restrict previousDb,
                                          const float* __restrict slowDb, float* __restrict riseDb, int from, int to,
                                          float risingDb) noexcept
{
    // Each lane keeps its own partial sum, and the lanes are added in index order at the end, so
    // the order of the additions depends only on from and to.
    float lanes[fluxLanes] {};
    int rising = 0;
    // With to - from under 8, the first loop does nothing and the tail handles every bin. With to
    // <= from, the result is flux 0 and no rising bins.
    int k = from;
    for (; k + fluxLanes <= to; k += fluxLanes)
        for (int lane = 0; lane < fluxLanes; ++lane)
        {
            const float step = levelsDb[k + lane] - previousDb[k + lane];
            // Only increases count towards the flux; a falling bin adds 0.
            lanes[lane] += step > 0.0f ? step : 0.0f;
            const float rise = levelsDb[k + lane] - slowDb[k + lane];
            riseDb[k + lane] = rise;
            rising += rise > risingDb ? 1 : 0;
        }

    // The tail has fewer than 8 bins, so lane stays in range. For example, with from 10 and to 30,
    // the first loop covers bins 10..25 and bins 26..29 go to lanes 0..3.
    for (int lane = 0; k < to; ++k, ++lane)
    {
        const float step = levelsDb[k] - previousDb[k];
        lanes[lane] += step > 0.0f ? step : 0.0f;
        const float rise = levelsDb[k] - slowDb[k];
        riseDb[k] = rise;
        rising += rise > risingDb ? 1 : 0;
    }

    float flux = 0.0f;
    for (int lane = 0; lane < fluxLanes; ++lane)
        flux += lanes[lane];
    return { flux, rising };
}

QZ_ALWAYS_INLINE void followBody (const float* __restrict levelsDb, float* __restrict previousDb,
                                  float* __restrict slowDb, float slowCoef) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float x = levelsDb[k];
        // previousDb and slowDb are what midBandBins reads. Calling this before midBandBins in a
        // hop would make every step zero and compare against an already updated average.
        previousDb[k] = x;
        slowDb[k] = slowCoef * slowDb[k] + (1.0f - slowCoef) * x;
    }
}

QZ_ALWAYS_INLINE void squealBody (const float* __restrict focusedDb, const float* __restrict localDb,
                                  const float* __restrict riseDb, const float* __restrict presenceWeight,
                                  float* __restrict squealDb, int from, int to, SquealShape s) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const float presence = presenceWeight[k], focused = focusedDb[k];
        const float standsOut = focused - localDb[k] - s.localMarginDb;
        const float rose = riseDb[k] - s.riseMarginDb;
        // z is the smaller of the two excesses, so a bin must both stand out past localMarginDb
        // and have risen past riseMarginDb. Example: focused -20, local -35 and margin 6 give 9;
        // rise 4 and margin 2 give 2; z is 2, slope 3 gives 6, under a ceiling of 12; presence 0.5
        // and gate 1 give 3.
        const float z = rose < standsOut ? rose : standsOut;
        const float scaled = z * s.slope;
        const float limited = s.ceilingDb < scaled ? s.ceilingDb : scaled;
        // Non-positive presence, a level at or below floorDb, or z <= 0 gives exactly 0.
        const bool squealing = (presence > 0.0f) & (focused > s.floorDb) & (z > 0.0f);
        squealDb[k] = squealing ? limited * presence * s.gate : 0.0f;
    }
}

QZ_ALWAYS_INLINE void timeBody (const float* __restrict localMaxDb, const float* __restrict squealDb,
                                const float* __restrict attackCoef, const float* __restrict releaseCoef,
                                float* __restrict longTermDb, float* __restrict smoothedDb,
                                float* __restrict squealEnvelopeDb, float* __restrict reductionDb,
                                TimeShape s) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float longTerm = s.longTermCoef * longTermDb[k] + (1.0f - s.longTermCoef) * localMaxDb[k];
        longTermDb[k] = longTerm;

        // reductionDb is both the input, the free target, and the output, rewritten at the end of
        // this iteration.
        const float free = reductionDb[k];
        const float ceilingDb = longTerm * s.unbias;
        // protect blends between the target capped at the scaled long-term level and the free
        // target. For example, free 10, ceiling 6 and protect 0.5 give 8.
        const float held = s.protect * (ceilingDb < free ? ceilingDb : free) + (1.0f - s.protect) * free;
        const float target = s.protecting ? held : free;

        const float attack = attackCoef[k], release = releaseCoef[k], previous = smoothedDb[k];
        const float coefficient = target > previous ? attack : release;
        // coefficient 0 jumps to the target, and values near 1 hold the previous value. For
        // example, target 10, previous 4 and attack 0.5 give 7.
        const float smoothed = target + coefficient * (previous - target);
        smoothedDb[k] = smoothed;

        const float squeal = squealDb[k], envelope = squealEnvelopeDb[k];
        const float released = squeal + s.squealRelease * (envelope - squeal);
        // Instant attack: a larger squeal replaces the envelope; otherwise the envelope decays
        // towards the squeal by squealRelease.
        const float newEnvelope = squeal > envelope ? squeal : released;
        squealEnvelopeDb[k] = newEnvelope;
        const float relaxed = s.relax * smoothed;
        // The output is the larger of the squeal envelope and the relaxed smoothed target. For
        // example, envelope 3, smoothed 8 and relax 0.75 give 6.
        reductionDb[k] = newEnvelope < relaxed ? relaxed : newEnvelope;
    }
}

//==============================================================================
// The same bodies compiled for AVX2.

QZ_TARGET_AVX2 int focusAvx2 (const float* spectrumDb, float* levelsDb, float* averageDb, float* focusedDb,
                              float coefficient, float focus, float floorDb, float loudDb) noexcept
{
    // The body expands here under the AVX2 target, so its loop can be compiled with AVX2
    // instructions. The functions below call these wrappers only when path is SimdPath::avx2.
    return focusBody (spectrumDb, levelsDb, averageDb, focusedDb, coefficient, focus, floorDb, loudDb);
}

QZ_TARGET_AVX2 void prominenceAvx2 (const float* envelopeDb, const float* backgroundDb, float* prominenceDb,
                                    double* spreadTerms) noexcept
{
    prominenceBody (envelopeDb, backgroundDb, prominenceDb, spreadTerms);
}

QZ_TARGET_AVX2 void targetAvx2 (const float* prominenceDb, const float* spreadDb2, const float* sensitivityDb,
                                const float* focusedDb, const float* mask, float* targetDb, TargetShape shape) noexcept
{
    targetBody (prominenceDb, spreadDb2, sensitivityDb, focusedDb, mask, targetDb, shape);
}

QZ_TARGET_AVX2 MidBandRise midBandAvx2 (const float* levelsDb, const float* previousDb, const float* slowDb,
                                        float* riseDb, int from, int to, float risingDb) noexcept
{
    return midBandBody (levelsDb, previousDb, slowDb, riseDb, from, to, risingDb);
}

QZ_TARGET_AVX2 void followAvx2 (const float* levelsDb, float* previousDb, float* slowDb, float slowCoef) noexcept
{
    followBody (levelsDb, previousDb, slowDb, slowCoef);
}

QZ_TARGET_AVX2 void squealAvx2 (const float* focusedDb, const float* localDb, const float* riseDb,
                                const float* presenceWeight, float* squealDb, int from, int to,
                                SquealShape shape) noexcept
{
    squealBody (focusedDb, localDb, riseDb, presenceWeight, squealDb, from, to, shape);
}

QZ_TARGET_AVX2 void timeAvx2 (const float* localMaxDb, const float* squealDb, const float* attackCoef,
                              const float* releaseCoef, float* longTermDb, float* smoothedDb, float* squealEnvelopeDb,
                              float* reductionDb, TimeShape shape) noexcept
{
    timeBody (localMaxDb, squealDb, attackCoef, releaseCoef, longTermDb, smoothedDb, squealEnvelopeDb, reductionDb,
              shape);
}
} // namespace

//==============================================================================
int focusBins (const float* spectrumDb, float* levelsDb, float* averageDb, float* focusedDb, float coefficient,
               float focus, float floorDb, float loudDb, SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        return focusAvx2 (spectrumDb, levelsDb, averageDb, focusedDb, coefficient, focus, floorDb, loudDb);
    return focusBody (spectrumDb, levelsDb, averageDb, focusedDb, coefficient, focus, floorDb, loudDb);
}

int valleyBins (const float* envelopeDb, const float* localMaxDb, float* mask, double* maskedEnvelope,
                float depthDb) noexcept
{
    // There is no AVX2 wrapper for this one, so it runs the baseline body on every path.
    return valleyBody (envelopeDb, localMaxDb, mask, maskedEnvelope, depthDb);
}

void prominenceBins (const float* envelopeDb, const float* backgroundDb, float* prominenceDb, double* spreadTerms,
                     SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        prominenceAvx2 (envelopeDb, backgroundDb, prominenceDb, spreadTerms);
    else
        prominenceBody (envelopeDb, backgroundDb, prominenceDb, spreadTerms);
}

void targetBins (const float* prominenceDb, const float* spreadDb2, const float* sensitivityDb, const float* focusedDb,
                 const float* mask, float* targetDb, TargetShape shape, SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        targetAvx2 (prominenceDb, spreadDb2, sensitivityDb, focusedDb, mask, targetDb, shape);
    else
        targetBody (prominenceDb, spreadDb2, sensitivityDb, focusedDb, mask, targetDb, shape);
}

MidBandRise midBandBins (const float* levelsDb, const float* previousDb, const float* slowDb, float* riseDb, int from,
                         int to, float risingDb, SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        return midBandAvx2 (levelsDb, previousDb, slowDb, riseDb, from, to, risingDb);
    return midBandBody (levelsDb, previousDb, slowDb, riseDb, from, to, risingDb);
}

void followLevels (const float* levelsDb, float* previousDb, float* slowDb, float slowCoef, SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        followAvx2 (levelsDb, previousDb, slowDb, slowCoef);
    else
        followBody (levelsDb, previousDb, slowDb, slowCoef);
}

void squealBins (const float* focusedDb, const float* localDb, const float* riseDb, const float* presenceWeight,
                 float* squealDb, int from, int to, SquealShape shape, SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        squealAvx2 (focusedDb, localDb, riseDb, presenceWeight, squealDb, from, to, shape);
    else
        squealBody (focusedDb, localDb, riseDb, presenceWeight, squealDb, from, to, shape);
}

void timeBins (const float* localMaxDb, const float* squealDb, const float* attackCoef, const float* releaseCoef,
               float* longTermDb, float* smoothedDb, float* squealEnvelopeDb, float* reductionDb, TimeShape shape,
               SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        timeAvx2 (localMaxDb, squealDb, attackCoef, releaseCoef, longTermDb, smoothedDb, squealEnvelopeDb, reductionDb,
                  shape);
    else
        timeBody (localMaxDb, squealDb, attackCoef, releaseCoef, longTermDb, smoothedDb, squealEnvelopeDb, reductionDb,
                  shape);
}
