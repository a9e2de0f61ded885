/*
 * Tests what the audio thread may do. The allocation counter is checked first: it must see each
 * way of making a heap block exactly once, and must ignore allocations made on another thread.
 * Next, RealFft's forward and inverse transforms must allocate nothing at orders 8 to 16. Then
 * every rate and quality prepares a SpectralEngine, and each setting from settingsToVisit is run
 * through process inside a single counter. The second process test keeps displayLock held on
 * another thread throughout, and expects no allocation and no new snapshot frame.
 */
#include "AllocationCounter.h"
#include "RealFft.h"
#include "SpectralEngine.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

// The audio thread's rules, shown on the engine: process allocates nothing,
// at every quality and rate factor, whatever the settings and whoever holds
// the display lock.
namespace
{
// Each pointer is stored through a volatile, so the store must happen and the allocate-and-free
// pair cannot be removed as dead code.
void* volatile sink = nullptr;

// An alignment of 64 is above the default new alignment on common platforms, so new on this type
// takes the align_val_t overloads.
struct alignas (64) Overaligned
{
    float values[16];
};

struct AllocationKind
{
    const char* name;
    // Must make exactly one heap allocation and free it; the first test expects a count of exactly
    // 1 from each entry.
    void (*allocateAndFree)();
};

// Each way a heap block is made, from C++ and from C (FFTW's allocator stands
// for the C libraries linked in).
const AllocationKind allocationKinds[] {
    { "malloc", [] { sink = std::malloc (16); std::free (sink); } },
    { "calloc", [] { sink = std::calloc (4, 4); std::free (sink); } },
    { "realloc", [] { sink = std::realloc (nullptr, 16); std::free (sink); } },
    { "new", [] { auto* p = new int (1); sink = p; delete p; } },
    { "new[]", [] { auto* p = new int[4]; sink = p; delete[] p; } },
    { "nothrow new", [] { auto* p = new (std::nothrow) int (1); sink = p; delete p; } },
    { "aligned new", [] { auto* p = new Overaligned; sink = p; delete p; } },
    { "aligned new[]", [] { auto* p = new Overaligned[2]; sink = p; delete[] p; } },
    { "aligned nothrow new", [] { auto* p = new (std::nothrow) Overaligned; sink = p; delete p; } },
    { "fftwf_malloc", [] { sink = fftwf_malloc (64); fftwf_free (sink); } },
};

TEST (AllocationCounter, CountsEachKindOfHeapAllocationOnce)
{
    for (const auto& kind : allocationKinds)
    {
        // A fresh counter for each kind, so one kind's count cannot mask another's miss.
        ScopedAllocationCounter counter;
        kind.allocateAndFree();
        EXPECT_EQ (counter.count(), 1) << kind.name;
    }
}

TEST (AllocationCounter, DoesNotCountOtherThreads)
{
    std::atomic<bool> allocateNow { false }, allocated { false };
    std::thread other ([&]
    {
        while (! allocateNow.load())
            std::this_thread::yield();
        for (const auto& kind : allocationKinds)
            kind.allocateAndFree();
        allocated = true;
    });

    {
        ScopedAllocationCounter counter;
        // Set only after the counter exists, so every allocation on the other thread falls within
        // the counter's lifetime.
        allocateNow = true;
        while (! allocated.load())
            std::this_thread::yield();
        // Read after allocated is true, so the other thread's allocations have all happened by
        // this point.
        EXPECT_EQ (counter.count(), 0);
    }
    // The join comes after the counter's scope, because the thread finished allocating before that
    // scope closed.
    other.join();
}

TEST (RealtimeFft, TransformsAllocateNothingAtAnySize)
{
    for (int order = 8; order <= 16; ++order)
    {
        // The counter starts only after construction and the vector, so the setup allocations are
        // excluded.
        RealFft fft (order);
        std::vector<float> data (2 * (size_t) fft.getSize(), 0.25f);

        ScopedAllocationCounter counter;
        fft.performRealOnlyForwardTransform (data.data(), true);
        fft.performRealOnlyInverseTransform (data.data());
        EXPECT_EQ (counter.count(), 0) << "size " << fft.getSize();
    }
}

// Settings that between them take every branch of the block and hop routines.
std::vector<EngineParams> settingsToVisit()
{
    // Entry 0 keeps the default params; each later entry changes one group of them.
    std::vector<EngineParams> all (7);
    all[1].stereo = 1;
    all[1].sidechain = true;
    all[2].stereo = 2;
    all[2].delta = true;
    all[3].curve.bandGain[4] = 6.0f;
    all[3].curve.tilt = 2.0f;
    all[3].curve.lowcut = 80.0f;
    all[3].curve.highcut = 12000.0f;
    all[3].attack = 20.0f;
    all[3].release = 300.0f;
    all[4].bypass = true;
    all[4].output = -6.0f;
    all[4].mix = 0.5f;
    // Entry 5 sets five parameters to 1.0 together, with stereo mode 2 and the sidechain on.
    for (auto* value : { &all[5].squeal, &all[5].protect, &all[5].density, &all[5].focus, &all[5].transient })
        *value = 1.0f;
    all[5].stereo = 2;
    all[5].sidechain = true;
    all[6].output = -120.0f;
    return all;
}

struct RateQuality
{
    double rate;
    int quality;
};

// Lets gtest print each case as rate and quality in failure messages and test names.
void PrintTo (const RateQuality& c, std::ostream* os) { *os << c.rate << " Hz, quality " << c.quality; }

class RealtimeProcess : public ::testing::TestWithParam<RateQuality>
{
protected:
    void SetUp() override
    {
        // Preparing happens here, outside any counter, so its allocations are not counted.
        engine.prepare (GetParam().rate, GetParam().quality);

        // Two main hops per setting, fed in blocks of an awkward size.
        const int length = 2 * engine.hopSize;
        // Fixed seed 1: every run feeds the same noise plus sine.
        juce::Random random (1);
        for (auto* signal : { &audio, &sidechain })
            for (auto& channel : *signal)
            {
                channel.resize ((size_t) length);
                for (size_t i = 0; i < channel.size(); ++i)
                    channel[i] = 0.3f * (2.0f * random.nextFloat() - 1.0f) + 0.4f * (float) std::sin (0.13 * (double) i);
            }
    }

    long allocationsWhileProcessing()
    {
        // The settings vector is built before the counter starts, so its own allocation is not
        // counted.
        const auto settings = settingsToVisit();
        const int length = (int) audio[0].size();
        const int blockSize = 479;

        ScopedAllocationCounter counter;
        for (const auto& params : settings)
            for (int pos = 0; pos < length; pos += blockSize)
            {
                float* main[2] = { audio[0].data() + pos, audio[1].data() + pos };
                float* side[2] = { sidechain[0].data() + pos, sidechain[1].data() + pos };
                // The last block is the remainder. For a length of 1024, for instance, the blocks
                // are 479, 479 and 66.
                engine.process (main, 2, side, 2, std::min (blockSize, length - pos), params);
            }
        return counter.count();
    }

    SpectralEngine engine;
    std::vector<float> audio[2], sidechain[2];
};

TEST_P (RealtimeProcess, AllocatesNothing)
{
    EXPECT_EQ (allocationsWhileProcessing(), 0);
    // Shows that hops actually ran and published; without this, a count of zero could come from
    // doing nothing.
    EXPECT_GT (engine.snapshot.frameCounter, 0);
}

TEST_P (RealtimeProcess, NeitherAllocatesNorWaitsWhileTheDisplayHoldsItsLock)
{
    std::atomic<bool> locked { false }, release { false };
    std::thread display ([&]
    {
        // Holds the engine's display lock until release is set, standing in for a display thread
        // caught mid-read.
        const juce::SpinLock::ScopedLockType lock (engine.displayLock);
        locked = true;
        while (! release.load())
            std::this_thread::yield();
    });
    // Waits until the lock is surely held before processing starts.
    while (! locked.load())
        std::this_thread::yield();

    const int framesBefore = engine.snapshot.frameCounter;
    const long allocations = allocationsWhileProcessing();
    // Released only after the measurement, so the lock was held for all of it.
    release = true;
    display.join();

    EXPECT_EQ (allocations, 0);
    // With the lock held, the engine must skip publishing rather than wait, so the frame counter
    // must not move.
    EXPECT_EQ (engine.snapshot.frameCounter, framesBefore) << "no hop may publish while the lock is held";
}

// One case for each of the three rates times numQualities qualities.
INSTANTIATE_TEST_SUITE_P (RatesAndQualities, RealtimeProcess, ::testing::ValuesIn ([] {
    std::vector<RateQuality> cases;
    for (double rate : { 48000.0, 192000.0, 384000.0 })
        for (int quality = 0; quality < numQualities; ++quality)
            cases.push_back ({ rate, quality });
    return cases;
}()));
} // namespace
