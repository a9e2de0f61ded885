#pragma once

#include "SimdDispatch.h"

#include <cmath>
#include <limits>

// The resonance detector's per-bin arithmetic: each a loop over arrays of
// numLogBins values (or the range it names). Those that take a path are written
// once and compiled for baseline x86-64 and for AVX2, and path picks one; the
// others measured no faster with wider vectors. Arrays passed together never
// overlap.

// A level that is not finite counts as floorDb.
QZ_ALWAYS_INLINE float finiteLevel (float levelDb, float floorDb) noexcept
{
    return std::fabs (levelDb) <= std::numeric_limits<float>::max() ? levelDb : floorDb;
}

// Levels that are not finite count as floorDb; then the one-pole focus average
// and the focused level. Returns the number of levels at or above loudDb.
int focusBins (const float* spectrumDb, float* levelsDb, float* averageDb, float* focusedDb, float coefficient,
               float focus, float floorDb, float loudDb, SimdPath path) noexcept;

// The valley mask (1 where the envelope is within depthDb of the local maximum,
// else 0) and the envelope under it, the terms of the background's first sums.
// Returns the number of bins the mask keeps.
int valleyBins (const float* envelopeDb, const float* localMaxDb, float* mask, double* maskedEnvelope,
                float depthDb) noexcept;

// The prominence over the background, and its square clamped to -6..2 dB as the
// terms of the spread's sums.
void prominenceBins (const float* envelopeDb, const float* backgroundDb, float* prominenceDb, double* spreadTerms,
                     SimdPath path) noexcept;

// The reduction target: the prominence's excess over the threshold through the
// soft knee, 0 where masked off or at the floor.
struct TargetShape
{
    float spreadScale, baseThresholdDb, kneeGain, rangeDb, floorDb;
};

void targetBins (const float* prominenceDb, const float* spreadDb2, const float* sensitivityDb, const float* focusedDb,
                 const float* mask, float* targetDb, TargetShape shape, SimdPath path) noexcept;

// Over the mid band [from, to): the sum of the levels' rises since the previous
// hop, and riseDb, how far each level stands above its slow average, with the
// number of bins where that exceeds risingDb.
struct MidBandRise
{
    float flux;
    int risingBins;
};

MidBandRise midBandBins (const float* levelsDb, const float* previousDb, const float* slowDb, float* riseDb, int from,
                         int to, float risingDb, SimdPath path) noexcept;

// The previous levels become these levels; the slow average follows them.
void followLevels (const float* levelsDb, float* previousDb, float* slowDb, float slowCoef, SimdPath path) noexcept;

// The squeal map over [from, to): tones that stand out from their local level
// and rose quickly, weighted by presence.
struct SquealShape
{
    float localMarginDb, riseMarginDb, slope, ceilingDb, gate, floorDb;
};

void squealBins (const float* focusedDb, const float* localDb, const float* riseDb, const float* presenceWeight,
                 float* squealDb, int from, int to, SquealShape shape, SimdPath path) noexcept;

// Note protection, attack and release, and the output against the squeal
// envelope, bin by bin (SpectralEngine::shapeInTime).
struct TimeShape
{
    float longTermCoef, unbias, protect;
    bool protecting;
    float squealRelease, relax;
};

void timeBins (const float* localMaxDb, const float* squealDb, const float* attackCoef, const float* releaseCoef,
               float* longTermDb, float* smoothedDb, float* squealEnvelopeDb, float* reductionDb, TimeShape shape,
               SimdPath path) noexcept;
