#pragma once

#include "SpectralEngine.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

// Rendering and measuring helpers shared by the engine's block tests.
namespace blocktest
{
using Channels = std::vector<std::vector<float>>;

constexpr double twoPi = 6.283185307179586;

// Feeds [start, end) of the channels through the engine in place, in blocks
// whose lengths cycle through blockSizes.
inline void processRange (SpectralEngine& engine, Channels& audio, Channels& sidechain,
                          int start, int end, const EngineParams& params,
                          const std::vector<int>& blockSizes = { 512 })
{
    size_t nextSize = 0;
    for (int pos = start; pos < end;)
    {
        const int length = std::min (blockSizes[nextSize++ % blockSizes.size()], end - pos);
        float* main[2] {};
        float* side[2] {};
        for (size_t c = 0; c < audio.size(); ++c)
            main[c] = audio[c].data() + pos;
        for (size_t c = 0; c < sidechain.size(); ++c)
            side[c] = sidechain[c].data() + pos;
        engine.process (main, (int) audio.size(), sidechain.empty() ? nullptr : side, (int) sidechain.size(),
                        length, params);
        pos += length;
    }
}

// A freshly prepared engine's output for the whole input.
inline Channels render (double rate, int quality, Channels audio, const EngineParams& params,
                        const std::vector<int>& blockSizes = { 512 }, Channels sidechain = {})
{
    SpectralEngine engine;
    engine.prepare (rate, quality);
    processRange (engine, audio, sidechain, 0, (int) audio[0].size(), params, blockSizes);
    return audio;
}

inline std::vector<float> whiteNoise (int length, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) length);
    for (auto& x : out)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return out;
}

// Pink noise by a sum of first-order lowpassed white noises (-3 dB per octave
// within a fraction of a dB over the audio band).
inline std::vector<float> pinkNoise (int length, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) length);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& x : out)
    {
        const double white = 2.0 * random.nextDouble() - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        x = (float) (amplitude * 0.11 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362));
        b6 = white * 0.115926;
    }
    return out;
}

inline std::vector<float> sine (int length, double hz, double rate, float amplitude)
{
    std::vector<float> out ((size_t) length);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * (float) std::sin (twoPi * hz * (double) i / rate);
    return out;
}

inline std::vector<float> sum (std::vector<float> a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

// Power of x[start .. start + 2^order) between two frequencies, from one
// Hann-windowed transform (relative units: compare two signals, never absolutes).
inline double bandPower (const std::vector<float>& x, int start, int order, double rate, double loHz, double hiHz)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> buffer (2 * (size_t) size, 0.0f);
    for (int i = 0; i < size; ++i)
        buffer[(size_t) i] = x[(size_t) (start + i)] * (float) (0.5 - 0.5 * std::cos (twoPi * i / size));
    fft.performFrequencyOnlyForwardTransform (buffer.data(), true);

    double total = 0.0;
    for (int j = (int) std::ceil (loHz * size / rate); j <= (int) std::floor (hiHz * size / rate); ++j)
        total += (double) buffer[(size_t) j] * buffer[(size_t) j];
    return total;
}

inline double decibels (double powerRatio) { return 10.0 * std::log10 (powerRatio); }

// The largest difference between out[i] and in[i - delay] over [from, to).
inline float maxDelayedError (const std::vector<float>& out, const std::vector<float>& in, int delay, int from, int to)
{
    float worst = 0.0f;
    for (int i = from; i < to; ++i)
    {
        const float expected = i >= delay ? in[(size_t) (i - delay)] : 0.0f;
        worst = std::max (worst, std::abs (out[(size_t) i] - expected));
    }
    return worst;
}
} // namespace blocktest
