#include "HopKernels.h"

#include <cstdint>
#include <cstring>

// Every body is a plain loop over raw pointers that the compiler vectorises at
// whatever width its wrapper allows. Element-wise arithmetic rounds alike at
// every width, and the only reductions are maxima, which do not depend on the
// order; so both wrappers of a body give the same bits.

namespace hopkernels
{
namespace
{
// exp (-dB * this) is 10^(-dB / 20).
constexpr float decibelsToNepers = 0.115129255f;

// 10 log10 (p) is this times ln (p).
constexpr float tenOverLnTen = 4.34294482f;

QZ_ALWAYS_INLINE std::int32_t bitsOf (float x) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

QZ_ALWAYS_INLINE float floatOf (std::int32_t bits) noexcept
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

// Magnitudes of finite floats order as their bit patterns do, and integer maxima
// vectorise where float ones, for want of NaN rules, would not.
constexpr std::int32_t magnitudeMask = 0x7fffffff;
constexpr std::int32_t infinityBits = 0x7f800000;

// ln x for finite x > 0, within one unit in the last place: x = m × 2^e with m
// in [√½, √2), and a polynomial in m - 1. +Inf gives +Inf.
QZ_ALWAYS_INLINE float lnPositive (float x) noexcept
{
    const std::int32_t bits = bitsOf (x);
    float exponent = (float) (((bits >> 23) & 0xff) - 126);
    float m = floatOf ((bits & 0x007fffff) | 0x3f000000); // in [0.5, 1)

    const bool low = m < 0.707106781f;
    exponent = low ? exponent - 1.0f : exponent;
    m = low ? m + m - 1.0f : m - 1.0f;

    const float z = m * m;
    float y = 7.0376836292e-2f;
    y = y * m - 1.1514610310e-1f;
    y = y * m + 1.1676998740e-1f;
    y = y * m - 1.2420140846e-1f;
    y = y * m + 1.4249322787e-1f;
    y = y * m - 1.6668057665e-1f;
    y = y * m + 2.0000714765e-1f;
    y = y * m - 2.4999993993e-1f;
    y = y * m + 3.3333331174e-1f;
    y = y * m * z;
    y = y - 2.12194440e-4f * exponent;
    y = y - 0.5f * z;
    const float ln = m + y + 0.693359375f * exponent;
    return bits < infinityBits ? ln : x;
}

// e^x for x <= 0, within one unit in the last place (x below -87 counts as
// -87): x = n ln 2 + r with n the nearest integer to x / ln 2, near enough that
// r stays within the polynomial's range, and a polynomial in r times 2^n.
QZ_ALWAYS_INLINE float expNonPositive (float x) noexcept
{
    x = x > -87.0f ? x : -87.0f;

    // Truncation rounds down above 0, so the offset; an n one off where x / ln 2
    // lies within rounding of a half only widens r by as much.
    const float scaled = x * 1.44269504088896341f + 0.5f;
    const float n = (float) ((std::int32_t) (scaled + 128.0f) - 128);

    x = x - n * 0.693359375f;
    x = x + n * 2.12194440e-4f;
    const float z = x * x;
    float y = 1.9875691500e-4f;
    y = y * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * z + x + 1.0f;

    return y * floatOf (((std::int32_t) n + 127) << 23);
}

QZ_ALWAYS_INLINE void windowFrameBody (const float* ring, int start, const float* window, int size, float* frame) noexcept
{
    const int tail = size - start;
    for (int k = 0; k < tail; ++k)
        frame[k] = ring[start + k] * window[k];
    for (int k = tail; k < size; ++k)
        frame[k] = ring[k - tail] * window[k];
}

QZ_ALWAYS_INLINE void binPowerBody (const float* bins, int numBins, float scale, float* power) noexcept
{
    for (int j = 0; j < numBins; ++j)
    {
        const float re = bins[2 * j];
        const float im = bins[2 * j + 1];
        power[j] = (re * re + im * im) * scale;
    }
}

QZ_ALWAYS_INLINE void powerToDecibelsBody (const float* power, int count, float* db) noexcept
{
    for (int k = 0; k < count; ++k)
        db[k] = tenOverLnTen * lnPositive (power[k]);
}

// Most of the spectrum is usually not reduced: stretches whose largest reduction
// is at or below the threshold are filled with 1 without an exponential.
constexpr int gainStretch = 64;

QZ_ALWAYS_INLINE void reductionToGainsBody (const float* reductionDb, int count, float threshold, float* gains) noexcept
{
    for (int start = 0; start < count; start += gainStretch)
    {
        const int end = count - start < gainStretch ? count : start + gainStretch;

        // Reductions are never negative, and non-negative floats order as their bits.
        std::int32_t largest = 0;
        for (int k = start; k < end; ++k)
        {
            const std::int32_t bits = bitsOf (reductionDb[k]);
            largest = bits > largest ? bits : largest;
        }

        if (largest > bitsOf (threshold))
        {
            for (int k = start; k < end; ++k)
            {
                const float r = reductionDb[k];
                const float gain = expNonPositive (-r * decibelsToNepers);
                gains[k] = r > threshold ? gain : 1.0f;
            }
        }
        else
        {
            for (int k = start; k < end; ++k)
                gains[k] = 1.0f;
        }
    }
}

QZ_ALWAYS_INLINE void applyGainsBody (const float* spectrum, const float* gains, int numBins, float* shaped) noexcept
{
    for (int j = 0; j < numBins; ++j)
    {
        shaped[2 * j] = spectrum[2 * j] * gains[j];
        shaped[2 * j + 1] = spectrum[2 * j + 1] * gains[j];
    }
}

QZ_ALWAYS_INLINE void overlapAddBody (const float* frame, const float* window, int start, int size, float* accum) noexcept
{
    const int tail = size - start;
    for (int k = 0; k < tail; ++k)
        accum[start + k] += frame[k] * window[k];
    for (int k = tail; k < size; ++k)
        accum[k - tail] += frame[k] * window[k];
}

QZ_ALWAYS_INLINE float silenceNonFiniteBody (float* samples, int length, float maximum) noexcept
{
    std::int32_t largest = bitsOf (maximum);
    for (int i = 0; i < length; ++i)
    {
        const std::int32_t magnitude = bitsOf (samples[i]) & magnitudeMask;
        const bool finite = magnitude < infinityBits;
        samples[i] = finite ? samples[i] : 0.0f;
        const std::int32_t counted = finite ? magnitude : 0;
        largest = counted > largest ? counted : largest;
    }
    return floatOf (largest);
}

// The block's samples, the delay line and the accumulator never overlap; saying
// so spares the compiler the overlap checks it would otherwise give up on.
QZ_ALWAYS_INLINE float mixDryAndWetBody (float* __restrict io, float* __restrict delay, float* __restrict wet,
                                         int length, const float* mix, const float* gain, const float* bypass,
                                         bool delta, float maximum) noexcept
{
    std::int32_t largest = bitsOf (maximum);
    for (int i = 0; i < length; ++i)
    {
        const float dry = delay[i];
        delay[i] = io[i];
        const float mixed = dry + (wet[i] - dry) * mix[i];
        wet[i] = 0.0f;
        const float v = (delta ? dry - mixed : mixed) * gain[i];
        const float out = v + (dry - v) * bypass[i];
        io[i] = out;

        // A NaN output (only from overflowing input) does not count, as with std::max.
        const std::int32_t magnitude = bitsOf (out) & magnitudeMask;
        const std::int32_t counted = magnitude <= infinityBits ? magnitude : 0;
        largest = counted > largest ? counted : largest;
    }
    return floatOf (largest);
}

//==============================================================================
void windowFrameBaseline (const float* ring, int start, const float* window, int size, float* frame) noexcept
{
    windowFrameBody (ring, start, window, size, frame);
}

QZ_TARGET_AVX2 void windowFrameAvx2 (const float* ring, int start, const float* window, int size, float* frame) noexcept
{
    windowFrameBody (ring, start, window, size, frame);
}

void binPowerBaseline (const float* bins, int numBins, float scale, float* power) noexcept
{
    binPowerBody (bins, numBins, scale, power);
}

QZ_TARGET_AVX2 void binPowerAvx2 (const float* bins, int numBins, float scale, float* power) noexcept
{
    binPowerBody (bins, numBins, scale, power);
}

void powerToDecibelsBaseline (const float* power, int count, float* db) noexcept
{
    powerToDecibelsBody (power, count, db);
}

QZ_TARGET_AVX2 void powerToDecibelsAvx2 (const float* power, int count, float* db) noexcept
{
    powerToDecibelsBody (power, count, db);
}

void reductionToGainsBaseline (const float* reductionDb, int count, float threshold, float* gains) noexcept
{
    reductionToGainsBody (reductionDb, count, threshold, gains);
}

QZ_TARGET_AVX2 void reductionToGainsAvx2 (const float* reductionDb, int count, float threshold, float* gains) noexcept
{
    reductionToGainsBody (reductionDb, count, threshold, gains);
}

void applyGainsBaseline (const float* spectrum, const float* gains, int numBins, float* shaped) noexcept
{
    applyGainsBody (spectrum, gains, numBins, shaped);
}

QZ_TARGET_AVX2 void applyGainsAvx2 (const float* spectrum, const float* gains, int numBins, float* shaped) noexcept
{
    applyGainsBody (spectrum, gains, numBins, shaped);
}

void overlapAddBaseline (const float* frame, const float* window, int start, int size, float* accum) noexcept
{
    overlapAddBody (frame, window, start, size, accum);
}

QZ_TARGET_AVX2 void overlapAddAvx2 (const float* frame, const float* window, int start, int size, float* accum) noexcept
{
    overlapAddBody (frame, window, start, size, accum);
}

float silenceNonFiniteBaseline (float* samples, int length, float maximum) noexcept
{
    return silenceNonFiniteBody (samples, length, maximum);
}

QZ_TARGET_AVX2 float silenceNonFiniteAvx2 (float* samples, int length, float maximum) noexcept
{
    return silenceNonFiniteBody (samples, length, maximum);
}

float mixDryAndWetBaseline (float* io, float* delay, float* wet, int length, const float* mix, const float* gain,
                            const float* bypass, bool delta, float maximum) noexcept
{
    return mixDryAndWetBody (io, delay, wet, length, mix, gain, bypass, delta, maximum);
}

QZ_TARGET_AVX2 float mixDryAndWetAvx2 (float* io, float* delay, float* wet, int length, const float* mix,
                                       const float* gain, const float* bypass, bool delta, float maximum) noexcept
{
    return mixDryAndWetBody (io, delay, wet, length, mix, gain, bypass, delta, maximum);
}
} // namespace

//==============================================================================
void windowFrame (const float* ring, int start, const float* window, int size, float* frame, SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        windowFrameAvx2 (ring, start, window, size, frame);
    else
        windowFrameBaseline (ring, start, window, size, frame);
}

void binPower (const float* bins, int numBins, float scale, float* power, SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        binPowerAvx2 (bins, numBins, scale, power);
    else
        binPowerBaseline (bins, numBins, scale, power);
}

void powerToDecibels (const float* power, int count, float* db, SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        powerToDecibelsAvx2 (power, count, db);
    else
        powerToDecibelsBaseline (power, count, db);
}

void reductionToGains (const float* reductionDb, int count, float threshold, float* gains, SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        reductionToGainsAvx2 (reductionDb, count, threshold, gains);
    else
        reductionToGainsBaseline (reductionDb, count, threshold, gains);
}

void applyGains (const float* spectrum, const float* gains, int numBins, float* shaped, SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        applyGainsAvx2 (spectrum, gains, numBins, shaped);
    else
        applyGainsBaseline (spectrum, gains, numBins, shaped);
}

void overlapAdd (const float* frame, const float* window, int start, int size, float* accum, SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        overlapAddAvx2 (frame, window, start, size, accum);
    else
        overlapAddBaseline (frame, window, start, size, accum);
}

float silenceNonFinite (float* samples, int length, float maximum, SimdPath path) noexcept
{
    return path == SimdPath::avx2 ? silenceNonFiniteAvx2 (samples, length, maximum)
                                  : silenceNonFiniteBaseline (samples, length, maximum);
}

float mixDryAndWet (float* io, float* delay, float* wet, int length, const MixRamps& ramps,
                    float maximum, SimdPath path) noexcept
{
    return path == SimdPath::avx2
               ? mixDryAndWetAvx2 (io, delay, wet, length, ramps.mix, ramps.gain, ramps.bypass, ramps.delta, maximum)
               : mixDryAndWetBaseline (io, delay, wet, length, ramps.mix, ramps.gain, ramps.bypass, ramps.delta,
                                       maximum);
}
} // namespace hopkernels
