#include "RealFft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

// One forward and one inverse real transform of N points, three ways: JUCE's
// FFT as it plans FFTW, the engine's FFT object as the engine calls it (frame
// copied in, upper half zeroed), and FFTW called directly with a measured plan
// on aligned buffers, the floor for this machine.

namespace
{
std::vector<float> noiseFrame (int size)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::vector<float> frame ((size_t) size);
    for (auto& x : frame)
        x = sample (random);
    return frame;
}

template <typename Fft>
void roundTrip (benchmark::State& state, Fft& fft, int size)
{
    const auto frame = noiseFrame (size);
    std::vector<float> buffer (2 * (size_t) size);
    for (auto _ : state)
    {
        std::copy (frame.begin(), frame.end(), buffer.begin());
        std::fill (buffer.begin() + size, buffer.end(), 0.0f);
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        fft.performRealOnlyInverseTransform (buffer.data());
        benchmark::DoNotOptimize (buffer.data());
    }
}

void juceFft (benchmark::State& state, int order)
{
    juce::dsp::FFT fft (order);
    roundTrip (state, fft, 1 << order);
}

void engineFft (benchmark::State& state, int order)
{
    RealFft fft (order);
    roundTrip (state, fft, 1 << order);
}

void fftwMeasured (benchmark::State& state, int order)
{
    const int size = 1 << order;
    auto* samples = fftwf_alloc_real ((size_t) size);
    auto* bins = fftwf_alloc_complex ((size_t) size / 2 + 1);
    auto* forward = fftwf_plan_dft_r2c_1d (size, samples, bins, FFTW_MEASURE);
    auto* inverse = fftwf_plan_dft_c2r_1d (size, bins, samples, FFTW_MEASURE);

    const auto frame = noiseFrame (size);
    for (auto _ : state)
    {
        std::copy (frame.begin(), frame.end(), samples);
        fftwf_execute (forward);
        fftwf_execute (inverse);
        benchmark::DoNotOptimize (samples);
    }

    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    fftwf_free (bins);
    fftwf_free (samples);
}

const bool registered = []
{
    for (int order = 10; order <= 15; ++order)
    {
        const auto suffix = "/" + std::to_string (1 << order);
        benchmark::RegisterBenchmark (("fftJuce" + suffix).c_str(), juceFft, order);
        benchmark::RegisterBenchmark (("fftEngine" + suffix).c_str(), engineFft, order);
        benchmark::RegisterBenchmark (("fftDirect" + suffix).c_str(), fftwMeasured, order);
    }
    return true;
}();
} // namespace
