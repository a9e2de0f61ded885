#include "SpectralEngine.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>
#include <vector>

// The cost of one 512-sample stereo block at 48 kHz, quality "High", with
// denormals flushed as the processor does it, for three kinds of input. Denormal
// -range input and the long silence after loud input should cost no more than
// normal audio: compare the three times.

namespace
{
constexpr int blockSize = 512;
constexpr double rate = 48000.0;

enum class Input { music, denormal, silenceAfterLoud };

std::vector<float> noisyTone (int length, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> signal ((size_t) length);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = amplitude * (0.5f * noise (random) + 0.5f * (float) std::sin (0.131 * (double) i));
    return signal;
}

void processBlocks (benchmark::State& state, Input input)
{
    const juce::ScopedNoDenormals noDenormals;
    SpectralEngine engine;
    engine.prepare (rate, 2);
    const EngineParams params;

    const int length = 48000;
    const float amplitude = input == Input::denormal ? 1.0e-40f : 0.5f;
    std::vector<float> source[2] { noisyTone (length, amplitude, 1), noisyTone (length, amplitude, 2) };
    std::vector<float> block[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    float* channels[2] { block[0].data(), block[1].data() };

    // Loud first: the engine's rings, sums and averages then decay through the silence.
    if (input == Input::silenceAfterLoud)
    {
        for (int pos = 0; pos + blockSize <= length; pos += blockSize)
        {
            for (size_t c = 0; c < 2; ++c)
                std::copy_n (source[c].begin() + pos, blockSize, block[c].begin());
            engine.process (channels, 2, nullptr, 0, blockSize, params);
        }
        for (auto& channel : source)
            std::fill (channel.begin(), channel.end(), 0.0f);
    }

    int pos = 0;
    for (auto _ : state)
    {
        for (size_t c = 0; c < 2; ++c)
            std::copy_n (source[c].begin() + pos, blockSize, block[c].begin());
        engine.process (channels, 2, nullptr, 0, blockSize, params);
        benchmark::DoNotOptimize (block[0].data());
        pos = pos + 2 * blockSize <= length ? pos + blockSize : 0;
    }
}

void musicBlock (benchmark::State& state) { processBlocks (state, Input::music); }
void denormalBlock (benchmark::State& state) { processBlocks (state, Input::denormal); }
void silenceAfterLoudBlock (benchmark::State& state) { processBlocks (state, Input::silenceAfterLoud); }
} // namespace

BENCHMARK (musicBlock);
BENCHMARK (denormalBlock);
BENCHMARK (silenceAfterLoudBlock);
