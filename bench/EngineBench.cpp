#include "BenchSignal.h"
#include "SpectralEngine.h"
#include "StftFloor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

// The engine per second of stereo audio against the STFT floor of the same
// size, and the longest single 64-sample block. Both run on the same signal in
// host-sized blocks with denormals flushed, as the processor runs them.

namespace
{
constexpr int hostBlock = 512;

const StereoSignal& signalAt (double rate)
{
    static std::map<double, StereoSignal> signals;
    auto found = signals.find (rate);
    if (found == signals.end())
        found = signals.emplace (rate, pinkNoiseWithMovingResonance (rate, (int) (4 * rate))).first;
    return found->second;
}

template <typename Process>
void perSecondOfAudio (benchmark::State& state, double rate, Process&& process)
{
    const juce::ScopedNoDenormals noDenormals;
    BlockFeeder feeder (signalAt (rate), hostBlock);
    const int second = (int) rate;

    // Two seconds first, so that the averages and reductions are under way.
    feeder.feed (2 * second, process);
    for (auto _ : state)
        feeder.feed (second, process);
}

void engineSecond (benchmark::State& state, double rate, int quality)
{
    SpectralEngine engine;
    engine.prepare (rate, quality);
    const EngineParams params;
    perSecondOfAudio (state, rate, [&] (float* const* channels, int length)
                      { engine.process (channels, 2, nullptr, 0, length, params); });
}

void floorSecond (benchmark::State& state, double rate, int quality)
{
    StftFloor floor (fftSizeFor (rate, quality));
    perSecondOfAudio (state, rate, [&] (float* const* channels, int length)
                      { floor.process (channels, 2, length); });
}

// The block that carries a hop is the one a host's deadline has to allow for.
// Each iteration is 10 s of audio; the reported worst is the median of the
// iterations' worst blocks, so that one preemption does not decide it.
void worstBlock (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int smallBlock = 64;
    const juce::ScopedNoDenormals noDenormals;
    SpectralEngine engine;
    engine.prepare (rate, 2);
    const EngineParams params;
    BlockFeeder feeder (signalAt (rate), smallBlock);

    std::vector<double> worstPerRun;
    double worst = 0.0;
    const auto timedProcess = [&] (float* const* channels, int length)
    {
        const auto start = std::chrono::steady_clock::now();
        engine.process (channels, 2, nullptr, 0, length, params);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        worst = std::max (worst, took.count());
    };

    feeder.feed ((int) rate, timedProcess);
    for (auto _ : state)
    {
        worst = 0.0;
        feeder.feed (10 * (int) rate, timedProcess);
        worstPerRun.push_back (worst);
    }

    std::sort (worstPerRun.begin(), worstPerRun.end());
    state.counters["worstSeconds"] = worstPerRun[worstPerRun.size() / 2];
    state.counters["blockSeconds"] = smallBlock / rate;
}

std::string rateName (double rate)
{
    return std::to_string ((int) (rate / 1000)) + "k";
}

const bool registered = []
{
    const std::pair<double, int> cases[] { { 48000.0, 0 }, { 48000.0, 1 }, { 48000.0, 2 }, { 48000.0, 3 },
                                           { 48000.0, 4 }, { 96000.0, 2 }, { 96000.0, 4 } };
    for (const auto& [rate, quality] : cases)
    {
        const auto suffix = "/q" + std::to_string (quality) + "/" + rateName (rate);
        benchmark::RegisterBenchmark (("engine" + suffix).c_str(), engineSecond, rate, quality)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (("floor" + suffix).c_str(), floorSecond, rate, quality)->Unit (benchmark::kMillisecond);
    }

    benchmark::RegisterBenchmark ("worstBlock/q2/48k", worstBlock)->Iterations (5)->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
