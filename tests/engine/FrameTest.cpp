/*
 * Checks the frame that SpectralEngine::prepare builds and the state later calls change. prepare
 * lays a logarithmic axis from 20 Hz to a rate-dependent top and links it both ways to the FFT
 * bins: each axis point pools or interpolates FFT bins, and each FFT bin gets a position on the
 * axis. It also sizes every buffer, fills per-point weight and time tables, sets up the short path
 * at the ultra-low-latency quality, and publishes the axis to the snapshot. Further tests cover
 * reset, re-prepare, the change detection in updateCurves, and the FFT and window contract behind
 * the power scale and overlap-add.
 */
#include "SensitivityCurve.h"
#include "SpectralEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr size_t last = numLogBins - 1;

struct AxisCase
{
    double rate;
    // The axis top is 21168 Hz at 44.1 kHz, which is 0.48 of the rate, and 22000 Hz at 48 kHz and
    // above.
    float fMax;
    // Mid-band indices follow fMax alone: the three rates sharing 22000 Hz share them too.
    int midBandStart;
    int midBandEnd;
};

void PrintTo (const AxisCase& c, std::ostream* os) { *os << c.rate << " Hz"; }

class FrameAxis : public ::testing::TestWithParam<AxisCase>
{
protected:
    // Quality 2 at each rate, so the FFT grows with the rate: 4096 points at 48 kHz, 16384 at 192
    // kHz.
    void SetUp() override { engine.prepare (GetParam().rate, 2); }

    // Width of one FFT bin, e.g. 48000 / 4096 ≈ 11.72 Hz.
    float binHz() const { return (float) (GetParam().rate / engine.fftSize); }

    SpectralEngine engine;
};

TEST_P (FrameAxis, SpansTwentyHertzToItsTop)
{
    const auto& c = GetParam();
    EXPECT_EQ (engine.fMin, 20.0f);
    EXPECT_FLOAT_EQ (engine.fMax, c.fMax);
    // Equal steps in octaves: the 2047 steps from the first point to the last span log2(fMax / 20)
    // octaves, about 10.1 at 48 kHz.
    EXPECT_FLOAT_EQ (engine.octavesPerLogBin, std::log2 (c.fMax / 20.0f) / 2047.0f);
    EXPECT_EQ (engine.logBinHz[0], 20.0f);
    EXPECT_NEAR (engine.logBinHz[last], c.fMax, c.fMax * 1.0e-5f);
    EXPECT_EQ (engine.midBandStart, c.midBandStart);
    EXPECT_EQ (engine.midBandEnd, c.midBandEnd);
    // Hop in samples over the rate, e.g. 1024 / 48000 ≈ 21.3 ms.
    EXPECT_FLOAT_EQ (engine.hopSeconds, (float) (engine.hopSize / c.rate));

    for (size_t k = 1; k < (size_t) numLogBins; ++k)
        ASSERT_GT (engine.logBinHz[k], engine.logBinHz[k - 1]) << k;
}

TEST_P (FrameAxis, PoolsOrInterpolatesEveryLogBin)
{
    // Frequency ratio of half a log bin, so f / halfLogBin and f * halfLogBin bound the band a
    // point stands for.
    const float halfLogBin = std::exp2 (0.5f * engine.octavesPerLogBin);

    for (size_t k = 0; k < (size_t) numLogBins; ++k)
    {
        SCOPED_TRACE (k);
        const float f = engine.logBinHz[k];
        // A non-negative last bin marks a pooled point; interpolated points store -1 instead.
        if (engine.lastFftBin[k] >= 0)
        {
            // Pooled: exactly the FFT bins whose centres lie within half a log bin.
            const int first = engine.firstFftBin[k];
            const int lastBin = engine.lastFftBin[k];
            ASSERT_GE (first, 1);
            ASSERT_LE (lastBin, engine.numBins - 1);
            ASSERT_LE (first, lastBin);
            // The first and last pooled bins lie inside the band, within a 1e-5 relative
            // tolerance. The bin before the first falls below the band, so no in-band bin is
            // missed. Bin 0 is never pooled, since first must be at least 1.
            EXPECT_GE ((float) first * binHz() * (1.0f + 1.0e-5f), f / halfLogBin);
            EXPECT_LE ((float) lastBin * binHz() * (1.0f - 1.0e-5f), f * halfLogBin);
            EXPECT_TRUE (first == 1 || (float) (first - 1) * binHz() < f / halfLogBin * (1.0f + 1.0e-5f));
        }
        else
        {
            ASSERT_EQ (engine.lastFftBin[k], -1);
            // Interpolation reads bin interpFftBin and the one above it, so the index must stop at
            // numBins - 2.
            ASSERT_LE (engine.interpFftBin[k], engine.numBins - 2);
            // Bin plus fraction is the point's frequency in bins. E.g. 20 Hz at 11.72 Hz per bin
            // is about 1.71, stored as bin 1 with fraction 0.71.
            EXPECT_NEAR ((float) engine.interpFftBin[k] + engine.interpFrac[k], f / binHz(), 1.0e-3f);
            EXPECT_GE (engine.interpFrac[k], 0.0f);
            EXPECT_LT (engine.interpFrac[k], 1.0f);
        }
    }

    // The bass is finer than the FFT bins, the treble coarser.
    EXPECT_EQ (engine.lastFftBin[0], -1);
    EXPECT_GT (engine.lastFftBin[last], engine.firstFftBin[last]);
}

TEST_P (FrameAxis, PlacesEveryFftBinOnTheAxis)
{
    // One entry per FFT bin, DC included; DC sits at axis position 0 with no fraction.
    ASSERT_EQ ((int) engine.binLogIndex.size(), engine.numBins);
    EXPECT_EQ (engine.binLogIndex[0], 0);
    EXPECT_EQ (engine.binLogFrac[0], 0.0f);

    for (size_t j = 1; j < (size_t) engine.numBins; ++j)
    {
        SCOPED_TRACE (j);
        const int i = engine.binLogIndex[j];
        ASSERT_GE (i, 0);
        // The index stays at most numLogBins - 2, so every position has a next point to
        // interpolate toward, and it never falls as j rises.
        ASSERT_LE (i, numLogBins - 2);
        ASSERT_GE (i, engine.binLogIndex[j - 1]);

        const float f = (float) j * binHz();
        // Only bins strictly inside the axis are checked against their frequency, since bins
        // outside it cannot land on it.
        if (f > engine.fMin && f < engine.fMax)
        {
            // Interpolating the axis frequencies at the position gives the bin's frequency.
            const auto li = (size_t) i;
            // The position i + frac maps back to logBinHz[i] · 2^(frac · octavesPerLogBin).
            const float hz = engine.logBinHz[li] * std::exp2 (engine.binLogFrac[j] * engine.octavesPerLogBin);
            EXPECT_NEAR (hz, f, f * 1.0e-3f);
        }
    }

    // Bins above the axis top stay on its last interval.
    EXPECT_EQ (engine.binLogIndex.back(), numLogBins - 2);
}

// twoBinWidth[k] is, in log bins, how far above point k the frequency two FFT bins higher lies; it
// is checked at points 0, 600 and the top.
TEST_P (FrameAxis, TwoBinWidthIsTwoFftBinsInLogBins)
{
    for (size_t k : { size_t { 0 }, size_t { 600 }, last })
    {
        const float f = engine.logBinHz[k];
        const float hzAtWidth = f * std::exp2 (engine.twoBinWidth[k] * engine.octavesPerLogBin);
        // E.g. at 20 Hz with 11.72 Hz bins, the width must reach 20 + 23.44 = 43.44 Hz.
        EXPECT_NEAR (hzAtWidth - f, 2.0f * binHz(), 1.0e-3f * binHz()) << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, FrameAxis, ::testing::Values (
    AxisCase { 44100.0, 21168.0f, 592, 1946 },
    AxisCase { 48000.0, 22000.0f, 589, 1935 },
    AxisCase { 96000.0, 22000.0f, 589, 1935 },
    AxisCase { 192000.0, 22000.0f, 589, 1935 }));

//==============================================================================
TEST (Frame, SizesEveryArrayInPrepare)
{
    SpectralEngine engine;
    // Quality 2 at 48 kHz: a 4096-point transform with a quarter-length hop.
    engine.prepare (48000.0, 2);

    const size_t n = 4096;
    EXPECT_EQ (engine.fftSize, 4096);
    EXPECT_EQ (engine.hopSize, 1024);
    // fftSize / 2 + 1 bins, from DC to Nyquist.
    EXPECT_EQ (engine.numBins, 2049);
    EXPECT_FLOAT_EQ (engine.hopSeconds, 1024.0f / 48000.0f);
    // 16 / n² undoes the Hann window's gain: a full-scale sine on a bin reaches magnitude n / 4,
    // and that magnitude squared times this scale gives 1, i.e. 0 dB.
    EXPECT_FLOAT_EQ (engine.powerScale, 16.0f / (4096.0f * 4096.0f));
    ASSERT_NE (engine.fft, nullptr);
    EXPECT_EQ (engine.fft->getSize(), 4096);

    for (size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ (engine.inputRing[c].size(), n);
        EXPECT_EQ (engine.outputAccum[c].size(), n);
        EXPECT_EQ (engine.dryDelay[c].size(), n);
        // Twice the frame length, as the in-place real-only transform needs.
        EXPECT_EQ (engine.fftBuffer[c].size(), 2 * n);
        EXPECT_EQ (engine.power[c].size(), 2049u);
        EXPECT_EQ (engine.detectionSpectrumDb[c].size(), (size_t) numLogBins);
        EXPECT_EQ (engine.channelReductionDb[c].size(), (size_t) numLogBins);
        EXPECT_EQ (engine.detectors[c].focusAverageDb.size(), (size_t) numLogBins);
        // numLogBins + 1 entries, one more than the points they sum over.
        EXPECT_EQ (engine.prefixSums[c].size(), (size_t) numLogBins + 1);
    }

    for (const auto& work : engine.detectorWork)
        EXPECT_EQ (work.size(), (size_t) numLogBins);
    // peakList is only reserved, so its capacity rather than its size is checked.
    EXPECT_GE (engine.peakList.capacity(), (size_t) numLogBins);
    EXPECT_EQ (engine.sidechainFftBuffer.size(), 2 * n);
    EXPECT_EQ (engine.linkedPower.size(), 2049u);
    EXPECT_EQ (engine.sensitivityDb.size(), (size_t) numLogBins);
    EXPECT_EQ (engine.mainSpectrumDb[0], -96.0f);
    // With curveDirty set, the first updateCurves rebuilds the sensitivity curve.
    EXPECT_TRUE (engine.curveDirty);
    // -1 marks that no attack time has been applied yet.
    EXPECT_EQ (engine.lastAttackMs, -1.0f);
    EXPECT_FALSE (engine.fastPath);
    EXPECT_EQ (engine.fastFft, nullptr);
}

TEST (Frame, ReprepareAtAnotherRateResizesAndClears)
{
    SpectralEngine engine;
    // Quality 3 at 48 kHz is 8192 points, and the re-prepare at 96 kHz quality 1 lands on 4096, so
    // the rings must be rebuilt at the new size.
    engine.prepare (48000.0, 3);
    engine.inputRing[0][5] = 1.0f;
    engine.detectors[1].initialised = true;
    // Dirty state planted in a ring, a detector and the hop counter must all be gone after the
    // second prepare.
    engine.hopCounter = 17;

    engine.prepare (96000.0, 1);
    EXPECT_EQ (engine.fftSize, 4096);
    EXPECT_EQ (engine.inputRing[0].size(), 4096u);
    EXPECT_EQ (engine.inputRing[0][5], 0.0f);
    EXPECT_FALSE (engine.detectors[1].initialised);
    EXPECT_EQ (engine.hopCounter, 0);
    EXPECT_EQ (engine.getSampleRate(), 96000.0);
}

TEST (Frame, ResetDropsTheSignalState)
{
    SpectralEngine engine;
    // The ultra-low-latency quality makes the short-path buffers and gains exist, so they can be
    // dirtied.
    engine.prepare (48000.0, ultraLowLatencyQuality);
    engine.inputRing[1][3] = 1.0f;
    engine.outputAccum[0][7] = 1.0f;
    engine.dryDelay[0][9] = 1.0f;
    engine.sidechainRing[2] = 1.0f;
    engine.fastInputRing[0][1] = 1.0f;
    engine.fastOutputAccum[1][1] = 1.0f;
    engine.fastGain[0][4] = 0.5f;
    engine.detectors[0].smoothedReductionDb[100] = 3.0f;
    engine.detectors[0].warmup = 0.5f;
    engine.writePos = 11;
    engine.fastHopCounter = 3;
    engine.snapSmoothers = false;

    // reset clears the signal state without changing any size. Gains go back to 1, the focus
    // average back to the -96 dB floor and warm-up to 0, and snapSmoothers is set again.
    engine.reset();

    EXPECT_EQ (engine.inputRing[1][3], 0.0f);
    EXPECT_EQ (engine.outputAccum[0][7], 0.0f);
    EXPECT_EQ (engine.dryDelay[0][9], 0.0f);
    EXPECT_EQ (engine.sidechainRing[2], 0.0f);
    EXPECT_EQ (engine.fastInputRing[0][1], 0.0f);
    EXPECT_EQ (engine.fastOutputAccum[1][1], 0.0f);
    EXPECT_EQ (engine.fastGain[0][4], 1.0f);
    EXPECT_EQ (engine.detectors[0].smoothedReductionDb[100], 0.0f);
    EXPECT_EQ (engine.detectors[0].focusAverageDb[100], -96.0f);
    EXPECT_EQ (engine.detectors[0].warmup, 0.0f);
    EXPECT_EQ (engine.writePos, 0);
    EXPECT_EQ (engine.fastHopCounter, 0);
    EXPECT_TRUE (engine.snapSmoothers);
}

TEST (Frame, PublishesTheNewAxisWithoutANewFrame)
{
    SpectralEngine engine;
    // A frame count set before prepare must survive it, since the new axis is published without
    // counting a frame.
    engine.snapshot.frameCounter = 41;
    engine.prepare (44100.0, 2);

    EXPECT_EQ (engine.snapshot.fMin, 20.0f);
    EXPECT_FLOAT_EQ (engine.snapshot.fMax, 21168.0f);
    EXPECT_EQ (engine.snapshot.frameCounter, 41);
}

TEST (Frame, FrequencyToLogBinClampsToTheAxis)
{
    SpectralEngine engine;
    engine.prepare (48000.0, 2);

    // Anything at or below 20 Hz, and NaN, maps to point 0. Anything at or above the 22000 Hz top
    // maps to the last point. An axis frequency maps exactly to its own index.
    EXPECT_EQ (engine.frequencyToLogBin (0.0f), 0);
    EXPECT_EQ (engine.frequencyToLogBin (20.0f), 0);
    EXPECT_EQ (engine.frequencyToLogBin (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (engine.frequencyToLogBin (engine.logBinHz[1000]), 1000);
    EXPECT_EQ (engine.frequencyToLogBin (22000.0f), numLogBins - 1);
    EXPECT_EQ (engine.frequencyToLogBin (96000.0f), numLogBins - 1);
}

TEST (Frame, PresenceWeightAndTimeScaleFollowFrequency)
{
    SpectralEngine engine;
    engine.prepare (48000.0, 2);
    // Reads a per-point table at the index frequencyToLogBin gives for hz.
    const auto at = [&] (const std::vector<float>& table, float hz)
    {
        return table[(size_t) engine.frequencyToLogBin (hz)];
    };

    // presenceWeight is zero at 600 Hz and rises through about 0.5 at 850 Hz to 1 at 1 kHz. It
    // stays at 1 through 7 kHz, then falls through about 0.5 at 8.5 kHz to zero by 12 kHz.
    EXPECT_EQ (at (engine.presenceWeight, 600.0f), 0.0f);
    EXPECT_NEAR (at (engine.presenceWeight, 850.0f), 0.5f, 0.01f);
    EXPECT_NEAR (at (engine.presenceWeight, 1000.0f), 1.0f, 0.01f);
    EXPECT_EQ (at (engine.presenceWeight, 2000.0f), 1.0f);
    EXPECT_EQ (at (engine.presenceWeight, 7000.0f), 1.0f);
    EXPECT_NEAR (at (engine.presenceWeight, 8500.0f), 0.5f, 0.02f);
    EXPECT_EQ (at (engine.presenceWeight, 12000.0f), 0.0f);

    // timeScale is 2.5 at the bottom and still at 40 Hz, about 1 at 1 kHz and 0.4 at the top.
    // Since it multiplies the time constants, low points get longer times and high points shorter
    // ones.
    EXPECT_EQ (engine.timeScale[0], 2.5f);
    EXPECT_EQ (at (engine.timeScale, 40.0f), 2.5f);
    EXPECT_NEAR (at (engine.timeScale, 1000.0f), 1.0f, 0.01f);
    EXPECT_EQ (engine.timeScale[last], 0.4f);
    EXPECT_NEAR (engine.earWeightDb[(size_t) engine.frequencyToLogBin (3150.0f)], perceptualWeightDb (3150.0f), 0.01f);
}

TEST (Frame, ShortPathCoversTheAxisAtQualityFour)
{
    SpectralEngine engine;
    // At 48 kHz the ultra-low-latency quality pairs a 2048-point main transform with a 256-point
    // short one.
    engine.prepare (48000.0, ultraLowLatencyQuality);

    EXPECT_TRUE (engine.fastPath);
    EXPECT_EQ (engine.fftSize, 2048);
    EXPECT_EQ (engine.fastSize, 256);
    // The short hop is a quarter of the short size; the short bins run from DC to Nyquist, 256 / 2
    // + 1 = 129.
    EXPECT_EQ (engine.fastHop, 64);
    EXPECT_EQ (engine.fastBins, 129);
    EXPECT_EQ (engine.getLatencySamples(), 256);
    ASSERT_NE (engine.fastFft, nullptr);
    EXPECT_EQ (engine.fastFft->getSize(), 256);
    ASSERT_EQ (engine.fastGain[1].size(), 129u);
    EXPECT_EQ (engine.fastGain[1][64], 1.0f);

    EXPECT_EQ (engine.fastFirstLogBin[0], 0);
    // Short bins are 48000 / 256 = 187.5 Hz apart, so bin 0 covers the points up to 93.75 Hz, half
    // a bin.
    EXPECT_EQ (engine.fastLastLogBin[0], engine.frequencyToLogBin (93.75f));
    EXPECT_EQ (engine.fastFirstLogBin[1], engine.fastLastLogBin[0]);
    for (size_t j = 1; j < 129; ++j)
        EXPECT_EQ (engine.fastFirstLogBin[j], engine.fastLastLogBin[j - 1]) << j;
    // Bin 118's centre, 118 × 187.5 = 22125 Hz, lies above the 22000 Hz axis top, so it and every
    // bin above it cover only the last point.
    for (size_t j = 118; j < 129; ++j)
    {
        EXPECT_EQ (engine.fastFirstLogBin[j], numLogBins - 1) << j;
        EXPECT_EQ (engine.fastLastLogBin[j], numLogBins - 1) << j;
    }

    // Back at quality 2 the short path is torn down, and the latency is the 4096-point main
    // transform again.
    engine.prepare (48000.0, 2);
    EXPECT_FALSE (engine.fastPath);
    EXPECT_EQ (engine.fastFft, nullptr);
    EXPECT_EQ (engine.getLatencySamples(), 4096);
}

//==============================================================================
TEST (Frame, UpdateCurvesRebuildsOnlyWhatMoved)
{
    SpectralEngine engine;
    engine.prepare (48000.0, 2);
    EngineParams params;
    params.curve.bandGain[4] = 6.0f; // 1200 Hz
    // The 6 dB band gain counts as a change, so updateCurves rebuilds the sensitivity and clears
    // curveDirty.
    engine.updateCurves (params);

    const auto bell = (size_t) engine.frequencyToLogBin (1200.0f);
    EXPECT_FALSE (engine.curveDirty);
    EXPECT_NEAR (engine.sensitivityDb[bell],
                 sensitivityAtDb (engine.logBinHz[bell], params.curve, engine.earWeightDb[bell]), 1.0e-6f);
    // At the band's own frequency, the sensitivity is the band's 6 dB plus three quarters of the
    // ear weight.
    EXPECT_NEAR (engine.sensitivityDb[bell], 6.0f + 0.75f * engine.earWeightDb[bell], 0.01f);

    // One time constant of attack at 1 kHz, where the time scale is about 1.
    const auto oneK = (size_t) engine.frequencyToLogBin (1000.0f);
    const float attack = engine.attackCoef[oneK];
    EXPECT_NEAR (std::log (attack), -engine.hopSeconds / (0.006f * engine.timeScale[oneK]), 1.0e-4f);
    // Release is slower than attack, so its per-hop coefficient lies nearer 1.
    EXPECT_GT (engine.releaseCoef[oneK], attack);

    // Smaller than a millionth: no rebuild; the band's gain is still in place.
    EngineParams nudged = params;
    nudged.curve.bandGain[4] = 6.0f + 4.0e-7f;
    // A marker value shows whether sensitivityDb gets rewritten.
    engine.sensitivityDb[bell] = 123.0f;
    engine.updateCurves (nudged);
    EXPECT_EQ (engine.sensitivityDb[bell], 123.0f);

    // Both the band gain and the attack change here. Sensitivity falls back to the ear-weight term
    // alone, and a 50 ms attack gives a coefficient nearer 1.
    nudged.curve.bandGain[4] = 0.0f;
    nudged.attack = 50.0f;
    engine.updateCurves (nudged);
    EXPECT_NEAR (engine.sensitivityDb[bell], 0.75f * engine.earWeightDb[bell], 1.0e-5f);
    EXPECT_GT (engine.attackCoef[oneK], attack);
    EXPECT_EQ (engine.lastAttackMs, 50.0f);
}

//==============================================================================
// The transform contract the engine relies on.
class FftContract : public ::testing::TestWithParam<int> {};

// juce::dsp::FFT's real-only forward transform, with negative frequencies ignored, followed by the
// inverse must give back the frame at orders 12 to 14 (4096 to 16384 points). The inverse is
// expected to undo the forward scaling by itself.
TEST_P (FftContract, ForwardThenInverseReturnsTheFrame)
{
    const int order = GetParam();
    const int size = 1 << order;
    juce::dsp::FFT fft (order);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    // The buffer is twice the frame, since the real-only transform writes interleaved complex
    // values in place.
    std::vector<float> frame ((size_t) size), buffer (2 * (size_t) size, 0.0f);
    for (auto& x : frame)
        x = sample (random);
    std::copy (frame.begin(), frame.end(), buffer.begin());

    fft.performRealOnlyForwardTransform (buffer.data(), true);
    fft.performRealOnlyInverseTransform (buffer.data());

    for (size_t i = 0; i < (size_t) size; ++i)
        ASSERT_NEAR (buffer[i], frame[i], 1.0e-5f) << i;
}

TEST_P (FftContract, AFullScaleSineOnABinReadsZeroDecibels)
{
    SpectralEngine engine;
    // 48 kHz for order 12, 96 kHz for 13 and 192 kHz for 14, so quality 2 gives a transform of
    // exactly 2^order points.
    const double rate = 48000.0 * (1 << (GetParam() - 12));
    engine.prepare (rate, 2);
    const int size = engine.fftSize;
    ASSERT_EQ (size, 1 << GetParam());

    // A sine exactly on bin size / 16 + 3, e.g. bin 259 for 4096 points, so none of its energy
    // falls between bins.
    const int bin = size / 16 + 3;
    std::vector<float> buffer (2 * (size_t) size, 0.0f);
    for (int i = 0; i < size; ++i)
        buffer[(size_t) i] = engine.window[(size_t) i]
                             * (float) std::sin (juce::MathConstants<double>::twoPi * bin * i / size);

    engine.fft->performRealOnlyForwardTransform (buffer.data(), true);
    const auto power = [&] (int j)
    {
        const float re = buffer[2 * (size_t) j], im = buffer[2 * (size_t) j + 1];
        return (re * re + im * im) * engine.powerScale;
    };

    EXPECT_NEAR (10.0f * std::log10 (power (bin)), 0.0f, 0.01f);
    EXPECT_NEAR (power (bin - 1), 0.25f, 1.0e-3f); // Hann's neighbours are 6 dB down
    // Three bins away, a bin-centred sine under a Hann window leaves essentially nothing.
    EXPECT_LT (power (bin + 3), 1.0e-8f);
}

INSTANTIATE_TEST_SUITE_P (Orders, FftContract, ::testing::Values (12, 13, 14));

// window[0] = 0 with a peak of 1 at the centre is a periodic Hann. Over four overlapping frames
// its squares sum to 1.5 at every sample, so olaGain must be 2/3 for the sum to reach 1.
TEST (Frame, SquaredWindowOverlapsToOne)
{
    SpectralEngine engine;
    engine.prepare (48000.0, 1);
    const int size = engine.fftSize;
    EXPECT_EQ (engine.window[0], 0.0f);
    EXPECT_EQ (engine.window[(size_t) size / 2], 1.0f);

    for (int i = 0; i < engine.hopSize; ++i)
    {
        float sum = 0.0f;
        for (int frame = 0; frame < 4; ++frame)
        {
            const float w = engine.window[(size_t) (i + frame * engine.hopSize)];
            sum += w * w;
        }
        ASSERT_NEAR (sum * engine.olaGain, 1.0f, 1.0e-6f) << i;
    }
}
}
