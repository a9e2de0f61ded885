#include "SpectralEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

// The detector's cost per hop and channel beside one forward transform of the
// same size with the engine's own FFT object, at 48 kHz, denormals flushed as
// the processor runs them.

namespace
{
// A busy spectrum: noise with a downward slope and a few narrow peaks, so that
// every step of the detector (density, squeal, protect) has work to do.
std::vector<float> busySpectrum (const SpectralEngine& engine, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> noise (0.0f, 3.0f);
    std::vector<float> spectrum ((size_t) numLogBins);
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = -30.0f - 3.0f * std::log2 (engine.logBinHz[k] / 1000.0f) + noise (random);

    for (const float hz : { 180.0f, 950.0f, 2600.0f, 4100.0f })
    {
        const auto centre = (size_t) engine.frequencyToLogBin (hz);
        for (size_t k = centre - 3; k <= centre + 3; ++k)
            spectrum[k] += 20.0f;
    }
    return spectrum;
}

EngineParams busyParams()
{
    EngineParams params;
    params.density = 0.5f;
    params.squeal = 0.5f;
    params.protect = 0.5f;
    params.focus = 0.3f;
    return params;
}

void detectOneHop (benchmark::State& state, int quality, SimdPath path)
{
    // As the processor runs the engine: the smoothed reductions release
    // towards 0 and would otherwise crawl through denormals.
    const juce::ScopedNoDenormals noDenormals;
    SpectralEngine engine;
    engine.prepare (48000.0, quality);
    engine.simdPath = path;
    const auto params = busyParams();
    engine.updateCurves (params);

    // Alternate two spectra so that the averages keep moving.
    const std::vector<float> spectra[] { busySpectrum (engine, 1), busySpectrum (engine, 2) };
    std::vector<float> reduction ((size_t) numLogBins);
    size_t hop = 0;

    for (auto _ : state)
    {
        engine.detect (engine.detectors[0], spectra[hop++ & 1].data(), reduction.data(), params);
        benchmark::DoNotOptimize (reduction.data());
    }
}

// The engine's own forward transform, as computePowerSpectrum calls it.
void forwardTransform (benchmark::State& state, int quality)
{
    SpectralEngine engine;
    engine.prepare (48000.0, quality);
    const int size = engine.fftSize;

    std::mt19937 random (3);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::vector<float> frame ((size_t) size), buffer (2 * (size_t) size);
    for (auto& x : frame)
        x = sample (random);

    for (auto _ : state)
    {
        std::copy (frame.begin(), frame.end(), buffer.begin());
        std::fill (buffer.begin() + size, buffer.end(), 0.0f);
        engine.fft->performRealOnlyForwardTransform (buffer.data(), true);
        benchmark::DoNotOptimize (buffer.data());
    }
}

const bool registered = []
{
    // "High" (N = 4096) is the reference; the others show the span.
    for (int quality = 0; quality < 4; ++quality)
    {
        const auto suffix = "/" + std::to_string (fftSizeFor (48000.0, quality));
        // The widest path this CPU runs, and beside it baseline x86-64: what the dispatch buys.
        benchmark::RegisterBenchmark (("detector" + suffix).c_str(), detectOneHop, quality, widestSimdPath());
        benchmark::RegisterBenchmark (("detectorBaseline" + suffix).c_str(), detectOneHop, quality, SimdPath::baseline);
        benchmark::RegisterBenchmark (("forward" + suffix).c_str(), forwardTransform, quality);
    }
    return true;
}();
} // namespace
