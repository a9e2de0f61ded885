#pragma once

#include "DetectorState.h"
#include "EngineParams.h"

#include <array>
#include <vector>

// The detector's settings for one hop, each clamped to its range.
struct DetectorSettings
{
    explicit DetectorSettings (const EngineParams& params) noexcept;

    float focus, sharpness, selectivity, depth, density, transient, squeal, range, protect;
};

// A number of octaves as a whole number of log bins (halves away from zero).
int logBinsForOctaves (float octaves, float octavesPerLogBin) noexcept;

// 0 below -1.5 dB, the excess itself above +1.5 dB, a quadratic joining them.
float softKnee (float excessDb) noexcept;

// The candidates for harmonic reduction: every bin but the two ends whose target
// exceeds 0.5 dB, is at least its left neighbour and above its right one, in
// increasing order. peaks must have room for numLogBins / 2 entries.
void collectReductionPeaks (const float* targetDb, std::vector<Peak>& peaks) noexcept;

// The widths that follow the sharpness.
struct SharpnessWidths
{
    float peakOctaves;      // width of a peak the envelope keeps
    int envelopeHalfWidth;  // log bins
    int backgroundMin;      // floor of the background half-width, log bins
};

SharpnessWidths sharpnessWidthsFor (float sharpness, float octavesPerLogBin) noexcept;

// What the detector needs per hop that depends only on the hop length and the axis.
struct DetectorConstants
{
    int spreadMin = 2;           // half an octave in log bins, at least 2
    int protectHalfWidth = 1;    // 1/24 octave
    int squealHalfWidth = 1;     // 1/48 octave
    std::array<int, 7> harmonicOffsets {}; // harmonics 2..8, log bins above the fundamental
    int squealFrom = 0, squealTo = 0;      // the mid-band bins with presence weight
    float protectCoef = 0.0f;    // 2.5 s
    float fluxMeanRate = 0.0f;   // 1 - coefficient of 0.4 s
    float transientDecay = 0.0f; // 0.06 s
    float slowCoef = 0.0f;       // 0.25 s
    float squealRelease = 0.0f;  // 0.08 s
};

DetectorConstants detectorConstantsFor (float hopSeconds, float octavesPerLogBin, const float* presenceWeight,
                                        int midBandStart, int midBandEnd) noexcept;
