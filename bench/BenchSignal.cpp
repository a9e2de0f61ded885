/*
 * Builds the benchmarks' stereo test signal and serves it to process functions in blocks.
 * pinkNoiseWithMovingResonance draws white noise from one seeded generator, shapes each channel
 * with its own pink filter, and adds a narrow band-pass whose centre is retuned every 32 samples,
 * so every run gets the same samples. BlockFeeder keeps a read position into that signal:
 * nextBlock copies one block per channel into its own buffers, wrapping to the start when the
 * signal runs out, and advance then moves the position on by the same length.
 */
#include "BenchSignal.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
// Paul Kellet's economy pink filter: within 0.5 dB of -3 dB per octave over the audio band.
class PinkFilter
{
public:
    float next (float white) noexcept
    {
        b0 = 0.99765f * b0 + white * 0.0990460f;
        b1 = 0.96300f * b1 + white * 0.2965164f;
        b2 = 0.57000f * b2 + white * 1.0526913f;
        return (b0 + b1 + b2 + white * 0.1848f) * 0.05f;
    }

private:
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
};

// A band-pass state-variable filter (trapezoidal), retuned as the resonance moves.
class Resonator
{
public:
    void tune (double hz, double sampleRate, double q) noexcept
    {
        // g is the prewarped cutoff and k the damping: q 25 gives k 0.04, a narrow peak.
        g = (float) std::tan (3.141592653589793 * hz / sampleRate);
        k = (float) (1.0 / q);
        a1 = 1.0f / (1.0f + g * (g + k));
    }

    float bandPass (float x) noexcept
    {
        const float v1 = a1 * (s1 + g * (x - s2));
        const float v2 = s2 + g * v1;
        s1 = 2.0f * v1 - s1;
        s2 = 2.0f * v2 - s2;
        return v1;
    }

private:
    float g = 0.0f, k = 1.0f, a1 = 1.0f, s1 = 0.0f, s2 = 0.0f;
};
} // namespace

StereoSignal pinkNoiseWithMovingResonance (double sampleRate, int numSamples)
{
    constexpr double sweepSeconds = 3.0;
    constexpr int retuneInterval = 32;

    // A fixed seed, so every benchmark and every run sees the same noise.
    std::mt19937 random (17);
    std::uniform_real_distribution<float> white (-1.0f, 1.0f);
    PinkFilter pink[2];
    Resonator resonance[2];

    StereoSignal signal { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
    for (int i = 0; i < numSamples; ++i)
    {
        if (i % retuneInterval == 0)
        {
            // A triangle in log frequency: 400 Hz up to 4 kHz and back.
            const double phase = std::fmod (i / (sampleRate * sweepSeconds), 2.0);
            // Phase runs 0 to 2 over 6 s: phase 0 gives 400 Hz, 0.5 gives about 1265 Hz, 1 gives 4
            // kHz, then back down.
            const double hz = 400.0 * std::pow (10.0, phase < 1.0 ? phase : 2.0 - phase);
            for (auto& r : resonance)
                r.tune (hz, sampleRate, 25.0);
        }

        for (int c = 0; c < 2; ++c)
        {
            // Both channels draw from the one generator in turn, so left and right get different
            // noise.
            const float p = pink[c].next (white (random));
            (c == 0 ? signal.left : signal.right)[(size_t) i] = 0.5f * p + 2.0f * resonance[c].bandPass (p);
        }
    }
    return signal;
}

BlockFeeder::BlockFeeder (const StereoSignal& s, int size)
    : source (s), blockSize (size)
{
    for (auto& channel : block)
        channel.resize ((size_t) size);
}

float* BlockFeeder::nextBlock (int length, int channel)
{
    const auto& from = channel == 0 ? source.left : source.right;
    // Example: 192000 samples, position 191800, length 512: 200 come from the end, the other 312
    // from the start.
    const auto available = (int) from.size() - position;
    const int first = std::min (length, available);
    std::copy_n (from.begin() + position, first, block[channel].begin());
    std::copy_n (from.begin(), length - first, block[channel].begin() + first);
    return block[channel].data();
}

void BlockFeeder::advance (int length)
{
    // The modulo keeps position below the signal's length, so nextBlock always has at least one
    // sample left before it wraps.
    position = (position + length) % (int) source.left.size();
}
