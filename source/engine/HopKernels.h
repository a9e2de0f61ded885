#pragma once

#include "SimdDispatch.h"

// The loops that run per FFT bin, per log bin or per sample on every hop, each
// compiled for baseline x86-64 and for AVX2 (HopKernels.cpp); the path picks
// one. Both give the same bits. Rings are read and written from start on, with
// one wrap at size.
namespace hopkernels
{
// frame[k] = ring[(start + k) mod size] × window[k]: the ring, oldest sample first, windowed.
void windowFrame (const float* ring, int start, const float* window, int size, float* frame, SimdPath path) noexcept;

// power[j] = (re² + im²) × scale for bins 0..numBins-1 given as (re, im) pairs.
void binPower (const float* bins, int numBins, float scale, float* power, SimdPath path) noexcept;

// db[k] = 10 log10 (power[k]) for positive power.
void powerToDecibels (const float* power, int count, float* db, SimdPath path) noexcept;

// gains[k] = 10^(-reductionDb[k] / 20) where the reduction exceeds threshold,
// else exactly 1; reductions are 0 or more. gains may be reductionDb itself.
void reductionToGains (const float* reductionDb, int count, float threshold, float* gains, SimdPath path) noexcept;

// Both parts of bin j of spectrum times gains[j], into shaped.
void applyGains (const float* spectrum, const float* gains, int numBins, float* shaped, SimdPath path) noexcept;

// accum[(start + k) mod size] += frame[k] × window[k].
void overlapAdd (const float* frame, const float* window, int start, int size, float* accum, SimdPath path) noexcept;

// Non-finite samples become 0 in place; gives the larger of maximum and the largest magnitude.
float silenceNonFinite (float* samples, int length, float maximum, SimdPath path) noexcept;

// One channel's output: the dry sample from the delay line, which takes the
// input in io in its place; the wet sample from the accumulator, which is
// cleared; mixed, delta, gain and bypass per sample into io. Gives the larger of
// maximum and the largest output magnitude.
struct MixRamps
{
    const float* mix;
    const float* gain;
    const float* bypass;
    bool delta;
};

float mixDryAndWet (float* io, float* delay, float* wet, int length, const MixRamps& ramps,
                    float maximum, SimdPath path) noexcept;
} // namespace hopkernels
