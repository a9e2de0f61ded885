#include "HeapCounter.h"
#include "SpectralEngine.h"

#include <benchmark/benchmark.h>

#include <string>

// What one prepare of a fresh engine takes from the heap and keeps, per quality
// and rate: the memory one plug-in instance costs. FFTW's planner allocates
// much, and keeps some, on the first plan of each size in a process; a
// throwaway prepare takes that first, so the figures are what every further
// instance costs. Timed once; the figures are the counters.

namespace
{
void prepareMemory (benchmark::State& state, double rate, int quality)
{
    SpectralEngine().prepare (rate, quality);
    for (auto _ : state)
    {
        SpectralEngine engine;
        const ScopedHeapCounter counter;
        engine.prepare (rate, quality);
        state.counters["allocations"] = (double) counter.allocations();
        state.counters["bytesAllocated"] = (double) counter.bytesAllocated();
        state.counters["bytesHeld"] = (double) counter.bytesHeld();
    }
}

const bool registered = []
{
    for (const double rate : { 48000.0, 192000.0 })
        for (int quality = 0; quality < numQualities; ++quality)
            benchmark::RegisterBenchmark (("memory/q" + std::to_string (quality) + "/" + std::to_string ((int) rate / 1000) + "k").c_str(),
                                          prepareMemory, rate, quality)
                ->Iterations (1)
                ->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
