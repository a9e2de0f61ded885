#include "BenchSignal.h"
#include "SpectralEngine.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <string>

// Where one main hop's time goes, stereo and Linked at 48 kHz: each part is the
// engine's own hop function, run over and over on an engine that has processed
// two seconds of the benchmark signal, so that its averages and reductions are
// under way. The per-sample work counts one hop's worth of samples.

namespace
{
constexpr double rate = 48000.0;
constexpr int numChannels = 2;
constexpr int linked = 1; // detection channels

struct WarmEngine
{
    explicit WarmEngine (int quality) : hopFeeder (signal, fftSizeFor (rate, quality) / 4)
    {
        engine.prepare (rate, quality);
        // Whole hops, so that the rings stand at the start of one.
        const int hops = (2 * (int) rate) / engine.hopSize;
        BlockFeeder (signal, 512).feed (hops * engine.hopSize, [this] (float* const* channels, int length)
                                        { engine.process (channels, numChannels, nullptr, 0, length, params); });
    }

    StereoSignal signal = pinkNoiseWithMovingResonance (rate, 4 * (int) rate);
    BlockFeeder hopFeeder; // one hop's worth of samples at a time
    const EngineParams params;
    SpectralEngine engine;
};

using Part = std::function<void (WarmEngine&)>;

void transforms (WarmEngine& w)
{
    auto& e = w.engine;
    for (size_t c = 0; c < numChannels; ++c)
        e.computePowerSpectrum (e.inputRing[c].data(), e.fftBuffer[c].data(), e.power[c].data());
    for (size_t c = 0; c < numChannels; ++c)
        e.fft->inverse();
}

void logSpectrum (WarmEngine& w)
{
    w.engine.computeLogSpectra (numChannels, linked, false);
}

void detector (WarmEngine& w)
{
    auto& e = w.engine;
    e.detect (e.detectors[0], e.mainSpectrumDb.data(), e.channelReductionDb[0].data(), w.params);
}

void synthesis (WarmEngine& w)
{
    auto& e = w.engine;
    e.computeBinGains (linked);
    for (int c = 0; c < numChannels; ++c)
    {
        e.shapeSpectrum (c, linked);
        e.overlapAddFrame (c);
    }
}

void perSample (WarmEngine& w)
{
    auto& e = w.engine;
    w.hopFeeder.feed (e.hopSize, [&e] (float* const* channels, int length)
                   {
                       SpectralEngine::SampleFeed feed { channels, numChannels, nullptr, 0, false, false };
                       e.feedSamples (feed, 0, length);
                   });
}

void publication (WarmEngine& w)
{
    w.engine.publishDisplaySnapshot (linked);
}

// The whole hop as process runs it, for the sum of the parts to be held against.
void whole (WarmEngine& w)
{
    perSample (w);
    w.engine.processHop (w.params, numChannels, false);
}

void hopPart (benchmark::State& state, int quality, const Part& part)
{
    const juce::ScopedNoDenormals noDenormals;
    WarmEngine warm (quality);
    for (auto _ : state)
        part (warm);
}

const bool registered = []
{
    const std::pair<const char*, Part> parts[] { { "transforms", transforms }, { "logSpectrum", logSpectrum },
                                                 { "detector", detector },     { "synthesis", synthesis },
                                                 { "perSample", perSample },   { "publication", publication },
                                                 { "whole", whole } };
    for (int quality : { 2, 0 })
        for (const auto& [name, part] : parts)
            benchmark::RegisterBenchmark (("hop/q" + std::to_string (quality) + "/48k/" + name).c_str(), hopPart,
                                          quality, part)
                ->Unit (benchmark::kMicrosecond);
    return true;
}();
} // namespace
