/*
 * Checks how the engine picks its transform size and reported latency from the sample rate and a
 * quality index. A parameterised table gives the FFT size of each quality for each rate, plus the
 * short size reported at the ultra-low-latency quality. Other tests cover out-of-range quality
 * indices, and what a SpectralEngine reports before and after prepare, including for rates it
 * cannot use.
 */
#include "EngineSizes.h"
#include "SpectralEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace
{
struct SizeCase
{
    double rate;
    // One FFT size per quality; at ultraLowLatencyQuality the reported latency is shortSize, not
    // this entry.
    std::array<int, numQualities> fftSizes;
    int shortSize;
};

void PrintTo (const SizeCase& c, std::ostream* os) { *os << c.rate << " Hz"; }

class EngineSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P (EngineSizes, FollowTheRateFactor)
{
    const auto& c = GetParam();
    for (int q = 0; q < numQualities; ++q)
        EXPECT_EQ (fftSizeFor (c.rate, q), c.fftSizes[(size_t) q]) << "quality " << q;

    // Every quality below the ultra-low-latency one delays by exactly its FFT size, e.g. quality 2
    // at 48 kHz reports 4096.
    for (int q = 0; q < ultraLowLatencyQuality; ++q)
        EXPECT_EQ (latencyLengthFor (c.rate, q), c.fftSizes[(size_t) q]) << "quality " << q;
    EXPECT_EQ (latencyLengthFor (c.rate, ultraLowLatencyQuality), c.shortSize);
}

// Sizes step by whole powers of two: rates up to 72 kHz keep the 44.1 kHz sizes, 88.2 to 144 kHz
// double them, 176.4 and 192 kHz quadruple them, and 352.8 and 768 kHz use eight times.
INSTANTIATE_TEST_SUITE_P (Rates, EngineSizes, ::testing::Values (
    SizeCase { 44100.0, { 1024, 2048, 4096, 8192, 2048 }, 256 },
    SizeCase { 48000.0, { 1024, 2048, 4096, 8192, 2048 }, 256 },
    SizeCase { 72000.0, { 1024, 2048, 4096, 8192, 2048 }, 256 },
    SizeCase { 88200.0, { 2048, 4096, 8192, 16384, 4096 }, 512 },
    SizeCase { 96000.0, { 2048, 4096, 8192, 16384, 4096 }, 512 },
    SizeCase { 144000.0, { 2048, 4096, 8192, 16384, 4096 }, 512 },
    SizeCase { 176400.0, { 4096, 8192, 16384, 32768, 8192 }, 1024 },
    SizeCase { 192000.0, { 4096, 8192, 16384, 32768, 8192 }, 1024 },
    SizeCase { 352800.0, { 8192, 16384, 32768, 65536, 16384 }, 2048 },
    SizeCase { 768000.0, { 8192, 16384, 32768, 65536, 16384 }, 2048 }));

TEST (EngineSizes, QualityOutOfRangeIsClamped)
{
    // -3 clamps to quality 0; 9 clamps to the highest quality, whose FFT at 48 kHz is 2048 and
    // whose latency is 256.
    EXPECT_EQ (fftSizeFor (48000.0, -3), 1024);
    EXPECT_EQ (fftSizeFor (48000.0, 9), 2048);
    EXPECT_EQ (latencyLengthFor (48000.0, 9), 256);
}

TEST (EngineLatency, BeforeAndAfterPrepare)
{
    SpectralEngine engine;
    // Before prepare the engine reports no latency and a 48 kHz rate.
    EXPECT_EQ (engine.getLatencySamples(), 0);
    EXPECT_EQ (engine.getSampleRate(), 48000.0);

    const std::array<int, numQualities> expected { 1024, 2048, 4096, 8192, 256 };
    for (int q = 0; q < numQualities; ++q)
    {
        engine.prepare (48000.0, q);
        EXPECT_EQ (engine.getLatencySamples(), expected[(size_t) q]) << "quality " << q;
    }
}

TEST (EngineLatency, UnusableRatesFallBackTo48k)
{
    // Zero, negative, just under 8 kHz, NaN and infinite rates all fall back to 48 kHz, so quality
    // 2 reports 4096 samples.
    for (double rate : { 0.0, -1.0, 7999.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SpectralEngine engine;
        engine.prepare (rate, 2);
        EXPECT_EQ (engine.getSampleRate(), 48000.0) << rate;
        EXPECT_EQ (engine.getLatencySamples(), 4096) << rate;
    }
}
}
