#include "SpectralEngine.h"
#include "WindowFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Spectrum = std::vector<float>;

constexpr float backgroundDb = -40.0f;

Spectrum flatSpectrum (float levelDb = backgroundDb)
{
    return Spectrum ((size_t) numLogBins, levelDb);
}

// A narrow bump over the background, a few log bins wide.
Spectrum withPeak (Spectrum s, int centre, float heightDb, float widthBins = 2.0f)
{
    for (int k = std::max (0, centre - 12); k <= std::min (numLogBins - 1, centre + 12); ++k)
    {
        const float d = (float) (k - centre) / widthBins;
        s[(size_t) k] += heightDb * std::exp (-0.5f * d * d);
    }
    return s;
}

float maxOver (const Spectrum& s, int from, int to)
{
    return *std::max_element (s.begin() + from, s.begin() + to + 1);
}

// An engine at 48 kHz, quality 2, with a flat sensitivity curve and the block's
// curve and coefficient refresh done, driving one detector directly.
class Detector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.prepare (48000.0, 2);
        params.curve.earWeight = 0.0f;
        params.squeal = 0.0f;
        params.protect = 0.0f;
        params.density = 0.0f;
        refresh();
    }

    void refresh() { engine.updateCurves (params); }

    int binOf (float hz) const { return engine.frequencyToLogBin (hz); }

    const Spectrum& hop (const Spectrum& spectrum, DetectorState& state)
    {
        engine.detect (state, spectrum.data(), reduction.data(), params);
        return reduction;
    }

    const Spectrum& hop (const Spectrum& spectrum) { return hop (spectrum, engine.detectors[0]); }

    const Spectrum& hops (const Spectrum& spectrum, int count)
    {
        for (int i = 0; i < count; ++i)
            hop (spectrum);
        return reduction;
    }

    SpectralEngine engine;
    EngineParams params;
    Spectrum reduction = flatSpectrum (0.0f);
};

TEST_F (Detector, FlatOrSilentSpectraGiveOnlyTheKneesFoot)
{
    // A flat spectrum has no prominence: the threshold is 0.25 x (selectivity
    // + 0.5) + 1 + 5 x selectivity, 3.75 dB at 0.5; at selectivity 0 it is
    // 1.125 dB and the soft knee still gives 0.375^2 / 6 x 2 x depth.
    const float kneeFoot = 0.375f * 0.375f / 6.0f * 2.0f * 0.5f;

    struct Case { float selectivity; float levelDb; float expectedDb; };
    for (const auto& c : { Case { 0.5f, backgroundDb, 0.0f },
                           Case { 1.0f, backgroundDb, 0.0f },
                           Case { 0.0f, backgroundDb, kneeFoot },
                           Case { 0.0f, -100.0f, 0.0f } }) // silence
    {
        SCOPED_TRACE (testing::Message() << "selectivity " << c.selectivity << ", level " << c.levelDb);
        engine.reset();
        params.selectivity = c.selectivity;
        const auto& r = hops (flatSpectrum (c.levelDb), 20);
        EXPECT_NEAR (*std::min_element (r.begin(), r.end()), c.expectedDb, 1.0e-5f);
        EXPECT_NEAR (*std::max_element (r.begin(), r.end()), c.expectedDb, 1.0e-5f);
    }
}

TEST_F (Detector, ANarrowPeakIsReducedByDepthUpToRange)
{
    const int peak = binOf (1000.0f);
    const auto reductionFor = [&] (float heightDb, float depth, float range)
    {
        engine.reset();
        params.depth = depth;
        params.range = range;
        return hops (withPeak (flatSpectrum(), peak, heightDb), 30)[(size_t) peak];
    };

    float previous = 0.0f;
    for (const float height : { 6.0f, 12.0f, 24.0f })
    {
        const float r = reductionFor (height, 0.5f, 30.0f);
        EXPECT_GT (r, previous) << height << " dB";
        previous = r;
    }

    EXPECT_GT (reductionFor (12.0f, 1.0f, 30.0f), reductionFor (12.0f, 0.5f, 30.0f));
    EXPECT_EQ (reductionFor (12.0f, 0.0f, 30.0f), 0.0f);
    EXPECT_NEAR (reductionFor (24.0f, 1.0f, 3.0f), 3.0f, 1.0e-4f);
    EXPECT_EQ (reductionFor (24.0f, 1.0f, 0.0f), 0.0f);

    // The background an octave away stays alone.
    reductionFor (24.0f, 1.0f, 30.0f);
    EXPECT_LT (maxOver (reduction, binOf (2000.0f), binOf (4000.0f)), 0.01f);
    EXPECT_LT (maxOver (reduction, binOf (250.0f), binOf (500.0f)), 0.01f);
}

// Envelope, valley mask, robust background, spread and threshold together: a
// steady spectrum (flat with a 3 dB ripple, three peaks, one beside a 40 dB
// notch the mask keeps out of its background) against an independent
// step-by-step evaluation of the same formulas.
TEST_F (Detector, ASteadySpectrumMatchesAStepByStepEvaluation)
{
    auto spectrum = flatSpectrum();
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] += 1.5f * (float) std::sin (juce::MathConstants<double>::twoPi * (double) k / 24.0);
    spectrum = withPeak (withPeak (spectrum, binOf (1000.0f), 20.0f, 2.0f), binOf (3000.0f), 12.0f, 1.5f);
    spectrum = withPeak (spectrum, binOf (340.0f), 10.0f, 2.0f);
    for (int k = binOf (280.0f); k <= binOf (320.0f); ++k)
        spectrum[(size_t) k] -= 40.0f;

    params.range = 30.0f;
    params.attack = 0.1f;
    refresh();
    const auto& r = hops (spectrum, 5);

    struct Expected { size_t bin; float db; };
    for (const auto& e : { Expected { 1140, 9.6121f }, Expected { 1142, 9.7295f }, Expected { 1143, 9.5064f },
                           Expected { 1144, 9.0953f }, Expected { 1146, 7.7096f }, Expected { 1462, 3.2709f },
                           Expected { 1464, 3.8901f }, Expected { 1465, 4.0416f }, Expected { 1466, 4.0877f },
                           Expected { 1468, 3.8637f }, Expected { 1127, 2.9299f },
                           Expected { 826, 0.8623f }, Expected { 828, 2.4180f }, Expected { 830, 3.0925f },
                           Expected { 780, 0.0f }, Expected { 788, 0.0f }, // in the notch
                           Expected { 606, 0.0f }, Expected { 1806, 0.0f }, Expected { 2047, 0.0f } })
        EXPECT_NEAR (r[e.bin], e.db, 0.01f) << "bin " << e.bin;
}

TEST_F (Detector, TheSensitivityCurveMovesTheThreshold)
{
    const int peak = binOf (1000.0f);
    const auto spectrum = withPeak (flatSpectrum(), peak, 8.0f);
    const float plain = hops (spectrum, 30)[(size_t) peak];

    params.curve.bandFreq[0] = 1000.0f;
    params.curve.bandGain[0] = 6.0f;
    refresh();
    engine.reset();
    EXPECT_GT (hops (spectrum, 30)[(size_t) peak], plain + 3.0f);

    params.curve.bandGain[0] = -12.0f;
    refresh();
    engine.reset();
    EXPECT_EQ (hops (spectrum, 30)[(size_t) peak], 0.0f);
}

//==============================================================================
TEST (DetectorWidths, MatchTheWorkedNumbersAt48k)
{
    SpectralEngine engine;
    engine.prepare (48000.0, 2);
    const float perBin = engine.octavesPerLogBin;
    EXPECT_FLOAT_EQ (perBin, std::log2 (1100.0f) / 2047.0f);

    struct Case { float sharpness; float octaves; int h; int backgroundMin; };
    for (const auto& c : { Case { 0.0f, 0.25f, 25, 152 },
                           Case { 0.5f, 0.25f * std::sqrt (0.125f), 9, 54 },
                           Case { 1.0f, 1.0f / 32.0f, 3, 34 } })
    {
        const auto widths = sharpnessWidthsFor (c.sharpness, perBin);
        EXPECT_FLOAT_EQ (widths.peakOctaves, c.octaves) << c.sharpness;
        EXPECT_EQ (widths.envelopeHalfWidth, c.h) << c.sharpness;
        EXPECT_EQ (widths.backgroundMin, c.backgroundMin) << c.sharpness;
    }

    const auto& constants = engine.detectorConstants;
    EXPECT_EQ (constants.spreadMin, 101);
    EXPECT_EQ (constants.protectHalfWidth, 8);
    EXPECT_EQ (constants.squealHalfWidth, 4);
    EXPECT_EQ (constants.harmonicOffsets, (std::array<int, 7> { 203, 321, 405, 470, 524, 569, 608 }));
    EXPECT_FLOAT_EQ (constants.protectCoef, std::exp (-engine.hopSeconds / 2.5f));
}

TEST (DetectorWidths, SoftKneeMeetsBothLines)
{
    EXPECT_EQ (softKnee (-3.0f), 0.0f);
    EXPECT_EQ (softKnee (-1.5f), 0.0f);
    EXPECT_FLOAT_EQ (softKnee (0.0f), 0.375f);
    EXPECT_FLOAT_EQ (softKnee (1.5f), 1.5f);
    EXPECT_FLOAT_EQ (softKnee (1.4999f), 1.4999f * 1.4999f / 6.0f + 1.4999f * 0.5f + 0.375f);
    EXPECT_EQ (softKnee (5.0f), 5.0f);
}

//==============================================================================
TEST (DetectorPeaks, EndsArePlateausAreNot)
{
    Spectrum target = flatSpectrum (0.0f);
    target[0] = 9.0f;                 // an end: never a peak
    target.back() = 9.0f;             // the other end
    target[100] = target[101] = 4.0f; // plateau falling on the right: its right bin is the peak
    target[200] = 3.0f;
    target[201] = target[202] = 3.0f; // equal to the right neighbour: not a peak at 201
    target[300] = 0.5f;               // not above 0.5 dB
    target[400] = 2.0f;

    std::vector<Peak> peaks;
    peaks.reserve ((size_t) numLogBins);
    collectReductionPeaks (target.data(), peaks);

    std::vector<int> bins;
    for (const auto& p : peaks)
        bins.push_back (p.logBin);
    EXPECT_EQ (bins, (std::vector<int> { 101, 202, 400 }));
    EXPECT_EQ (peaks.front().reductionDb, 4.0f);
}

TEST_F (Detector, DensityReducesHarmonicsOfStrongPeaks)
{
    const auto fundamental = (size_t) binOf (500.0f);
    const auto second = fundamental + (size_t) engine.detectorConstants.harmonicOffsets[0];
    const auto third = fundamental + (size_t) engine.detectorConstants.harmonicOffsets[1];
    // Small bumps on the harmonics keep them out of valleys, below any threshold.
    const auto spectrum = withPeak (withPeak (withPeak (flatSpectrum(), (int) fundamental, 24.0f),
                                              (int) second, 1.0f), (int) third, 1.0f);
    params.depth = 1.0f;
    params.range = 30.0f;
    EXPECT_LT (maxOver (hops (spectrum, 30), (int) fundamental + 40, numLogBins - 1), 0.01f);

    // Harmonic m takes density x 0.8^(m - 2) of the fundamental's reduction.
    params.density = 0.5f;
    engine.reset();
    const auto& r = hops (spectrum, 30);
    ASSERT_GT (r[fundamental], 10.0f);
    EXPECT_NEAR (r[second], 0.5f * r[fundamental], 1.0e-3f * r[fundamental]);
    EXPECT_NEAR (r[third], 0.4f * r[fundamental], 1.0e-3f * r[fundamental]);

    // The harmonic never reaches far beyond its own bins.
    EXPECT_LT (r[second + 60], 0.01f);
}

TEST_F (Detector, APeakAtTheTopEdgeHasNoHarmonics)
{
    params.depth = 1.0f;
    params.range = 30.0f;
    params.density = 1.0f;
    const auto& r = hops (withPeak (flatSpectrum(), numLogBins - 120, 24.0f), 30);
    EXPECT_GT (r[(size_t) numLogBins - 120], 3.0f);
    EXPECT_LT (maxOver (r, 0, numLogBins - 200), 0.01f);
}

//==============================================================================
// After a step of the target, the one-pole reaches 1 - 1/e of it within the
// number of hops its time constant gives, and not one hop earlier.
TEST_F (Detector, AttackAndReleaseFollowTheirTimeConstants)
{
    const int peak = binOf (1000.0f);
    const auto withTone = withPeak (flatSpectrum(), peak, 18.0f);
    params.depth = 1.0f;
    params.range = 30.0f;

    params.attack = 0.1f;
    params.release = 1.0f;
    refresh();
    const float target = hops (withTone, 5)[(size_t) peak];
    ASSERT_GT (target, 5.0f);

    params.attack = 200.0f;
    params.release = 600.0f;
    refresh();
    const float scale = engine.timeScale[(size_t) peak];
    const auto hopsFor = [&] (float ms) { return (int) std::ceil (ms * 0.001f * scale / engine.hopSeconds); };
    const float oneMinusE = 1.0f - std::exp (-1.0f);

    engine.reset();
    const int attackHops = hopsFor (params.attack);
    // The first hop seeds the averages with the tone itself, so every hop sees the same target.
    EXPECT_LT (hops (withTone, attackHops - 1)[(size_t) peak], oneMinusE * target);
    EXPECT_GE (hop (withTone)[(size_t) peak], oneMinusE * target * 0.999f);
    const float reached = hops (withTone, 200)[(size_t) peak];
    EXPECT_NEAR (reached, target, 0.01f);

    const int releaseHops = hopsFor (params.release);
    const auto flat = flatSpectrum();
    EXPECT_GT (hops (flat, releaseHops - 1)[(size_t) peak], reached / std::exp (1.0f));
    EXPECT_LE (hop (flat)[(size_t) peak], reached / std::exp (1.0f) * 1.001f);
}

TEST_F (Detector, AJumpOfTwentyDecibelsRelaxesByTheTransientAmount)
{
    const int peak = binOf (1000.0f);
    const auto before = withPeak (flatSpectrum(), peak, 18.0f);
    auto after = before;
    for (int k = engine.midBandStart; k < engine.midBandEnd; ++k)
        after[(size_t) k] += 20.0f;

    params.depth = 1.0f;
    params.range = 30.0f;
    params.attack = 0.1f;
    refresh();

    params.transient = 0.0f;
    hop (before);
    const float unrelaxed = hop (after)[(size_t) peak];
    ASSERT_GT (unrelaxed, 3.0f);

    for (const float transient : { 0.35f, 1.0f })
    {
        engine.reset();
        params.transient = transient;
        hop (before);
        const float relaxed = hop (after)[(size_t) peak];
        const auto& state = engine.detectors[0];
        EXPECT_FLOAT_EQ (state.transientEnvelope, 1.0f);
        EXPECT_FLOAT_EQ (state.fluxMean, 20.0f * engine.detectorConstants.fluxMeanRate);
        EXPECT_NEAR (relaxed, (1.0f - transient) * unrelaxed, 1.0e-4f) << transient;
    }
}

TEST_F (Detector, ProtectHoldsASuddenRiseToOneAndAHalfTimesItsLongTermLevel)
{
    const auto peak = (size_t) binOf (2000.0f);
    const auto softer = withPeak (flatSpectrum(), (int) peak, 10.0f);
    const auto louder = withPeak (flatSpectrum(), (int) peak, 24.0f);
    params.depth = 1.0f;
    params.range = 30.0f;
    params.attack = 0.1f;
    refresh();

    hops (softer, 5);
    const float freeSofter = reduction[peak];
    const float freeLouder = hop (louder)[peak];

    engine.reset();
    params.protect = 1.0f;
    // A steady note passes once its long-term level has caught up.
    EXPECT_NEAR (hops (softer, 600)[peak], freeSofter, 0.01f * freeSofter);

    const auto& state = engine.detectors[0];
    const float a = engine.detectorConstants.protectCoef;
    const float longTerm = a * state.longTermReductionDb[peak] + (1.0f - a) * freeLouder;
    const float warmup = a * state.warmup + (1.0f - a);
    ASSERT_GT (freeLouder, 2.0f * freeSofter);
    EXPECT_NEAR (hop (louder)[peak], 1.5f * longTerm / warmup, 1.0e-3f * freeLouder);

    engine.reset();
    params.sidechain = true; // protect has no effect on a sidechain
    hops (softer, 600);
    EXPECT_EQ (hop (louder)[peak], freeLouder);
}

TEST_F (Detector, SquealCatchesASuddenToneInThePresenceRegionOnly)
{
    params.range = 0.0f; // only the squeal reduction can remain
    params.squeal = 1.0f;
    const auto quiet = flatSpectrum();

    struct Case { float hz; bool wholeBandRises; bool expectReduction; };
    for (const auto& c : { Case { 3000.0f, false, true },
                           Case { 400.0f, false, false },
                           Case { 3000.0f, true, false } })
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz, whole band rising " << c.wholeBandRises);
        engine.reset();
        auto tone = withPeak (quiet, binOf (c.hz), 30.0f);
        if (c.wholeBandRises)
            for (int k = engine.midBandStart; k < engine.midBandEnd; ++k)
                tone[(size_t) k] += 10.0f;

        hops (quiet, 20);
        const float r = maxOver (hop (tone), 0, numLogBins - 1);
        if (c.expectReduction)
        {
            EXPECT_GT (r, 6.0f);
            EXPECT_LE (r, 24.0f);
        }
        else
        {
            EXPECT_EQ (r, 0.0f);
        }
    }
}

//==============================================================================
TEST_F (Detector, NonFiniteLevelsDoNotPoisonTheState)
{
    const int peak = binOf (1500.0f);
    const auto clean = withPeak (flatSpectrum(), peak, 18.0f);
    params.depth = 1.0f;
    params.range = 30.0f;
    params.squeal = 0.5f;
    params.density = 0.5f;
    params.protect = 0.5f;
    params.focus = 0.5f;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto partly = clean;
    partly[10] = nan;
    partly[(size_t) peak] = inf;
    partly[1500] = -inf;

    for (const auto& bad : { flatSpectrum (nan), flatSpectrum (inf), flatSpectrum (-inf), partly })
    {
        DetectorState reference, poisoned;
        reference.prepare();
        poisoned.prepare();
        Spectrum expected;

        for (int i = 0; i < 600; ++i)
        {
            expected = hop (clean, reference);
            const auto& r = hop (i >= 50 && i < 53 ? bad : clean, poisoned);
            for (size_t k = 0; k < (size_t) numLogBins; ++k)
                ASSERT_TRUE (std::isfinite (r[k])) << "hop " << i << ", bin " << k;
        }

        for (size_t k = 0; k < (size_t) numLogBins; ++k)
        {
            ASSERT_NEAR (reduction[k], expected[k], 1.0e-3f) << k;
            ASSERT_TRUE (std::isfinite (poisoned.focusAverageDb[k]) && std::isfinite (poisoned.slowDb[k])
                         && std::isfinite (poisoned.longTermReductionDb[k]));
        }
        EXPECT_TRUE (std::isfinite (poisoned.fluxMean));
        EXPECT_GT (expected[(size_t) peak], 3.0f);
    }
}

//==============================================================================
class WindowFilters : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        std::mt19937 random ((unsigned) GetParam() + 1);
        std::uniform_real_distribution<float> level (-60.0f, 0.0f);
        for (auto& v : input)
            v = level (random);
        for (size_t k = 0; k < input.size(); ++k)
            mask[k] = (k / 37) % 3 == 0 ? 0.0f : 1.0f;
    }

    template <typename Reduce>
    float brute (int k, int h, Reduce reduce) const
    {
        return reduce (std::max (0, k - h), std::min (numLogBins - 1, k + h));
    }

    Spectrum input = flatSpectrum (0.0f), mask = flatSpectrum (0.0f), output = flatSpectrum (0.0f);
    std::vector<double> sums = std::vector<double> ((size_t) numLogBins + 1), moreSums = sums;
    Spectrum scratch = flatSpectrum (0.0f);
};

TEST_P (WindowFilters, MatchTheirDefinitionOverClippedWindows)
{
    const int h = GetParam();
    const auto maximum = [&] (int lo, int hi) { return maxOver (input, lo, hi); };
    const auto mean = [&] (int lo, int hi)
    {
        double sum = 0.0;
        for (int j = lo; j <= hi; ++j)
            sum += input[(size_t) j];
        return (float) (sum / (hi - lo + 1));
    };

    slidingMaximum (input.data(), output.data(), h, scratch.data());
    for (int k = 0; k < numLogBins; ++k)
        ASSERT_EQ (output[(size_t) k], brute (k, h, maximum)) << k;

    movingAverage (input.data(), output.data(), h, sums.data());
    for (int k = 0; k < numLogBins; ++k)
        ASSERT_NEAR (output[(size_t) k], brute (k, h, mean), 1.0e-4f) << k;

    // Each bin its own width in the lower half (h, h + 1, h + 2, ...), then h
    // up to the top, as the detector's widths settle towards high frequencies.
    std::vector<int> widths ((size_t) numLogBins);
    for (size_t k = 0; k < widths.size(); ++k)
        widths[k] = h + (k < widths.size() / 2 ? (int) (k % 5) : 0);

    WindowTable windows;
    windows.prepare();
    windows.build (widths.data(), uniformHalfWidthStart (widths.data()));
    variableMeans (buildPrefixSums (input.data(), numLogBins, sums.data()), windows, output.data());
    for (int k = 0; k < numLogBins; ++k)
        ASSERT_NEAR (output[(size_t) k], brute (k, widths[(size_t) k], mean), 1.0e-4f) << k;

    // The masked mean: weights from the mask's sums, then the weighted sums,
    // each summed where its terms are written.
    for (size_t k = 0; k < (size_t) numLogBins; ++k)
    {
        sums[k + 1] = mask[k];
        moreSums[k + 1] = (double) input[k] * mask[k];
    }
    std::vector<double> inverseWeights ((size_t) numLogBins);
    maskedWindowWeights (sumInPlace (sums.data()), windows, inverseWeights.data());
    maskedMeans (sumInPlace (moreSums.data()), windows, inverseWeights.data(), input.data(), output.data());
    for (int k = 0; k < numLogBins; ++k)
    {
        const int w = widths[(size_t) k];
        double weighted = 0.0, weight = 0.0;
        for (int j = std::max (0, k - w); j <= std::min (numLogBins - 1, k + w); ++j)
        {
            weighted += input[(size_t) j] * mask[(size_t) j];
            weight += mask[(size_t) j];
        }
        const float expected = weight > 1.0e-9 ? (float) (weighted / weight) : input[(size_t) k];
        ASSERT_NEAR (output[(size_t) k], expected, 1.0e-4f) << k;
    }
}

INSTANTIATE_TEST_SUITE_P (HalfWidths, WindowFilters, ::testing::Values (0, 1, 2, 3, 7, 8, 9, 101, 1023, 1500, 3000));

TEST (WindowFilterEdges, WindowsShrinkAtBothEnds)
{
    Spectrum input = flatSpectrum (0.0f), output = flatSpectrum (0.0f);
    Spectrum scratch = flatSpectrum (0.0f);
    input[3] = 5.0f;
    input[4] = 7.0f;
    input[2043] = 9.0f;
    input[2044] = 8.0f;

    slidingMaximum (input.data(), output.data(), 3, scratch.data());
    EXPECT_EQ (output[0], 5.0f); // sees 0..3, not 4
    EXPECT_EQ (output[1], 7.0f);
    EXPECT_EQ (output[2047], 8.0f); // sees 2044..2047, not 2043
    EXPECT_EQ (output[2046], 9.0f);

    // Without any weight in its window a bin keeps its own value.
    std::vector<double> sums ((size_t) numLogBins + 1, 0.0), moreSums = sums;
    std::vector<int> widths ((size_t) numLogBins, 3);
    WindowTable windows;
    windows.prepare();
    windows.build (widths.data(), uniformHalfWidthStart (widths.data()));
    std::vector<double> inverseWeights ((size_t) numLogBins);
    maskedWindowWeights (sumInPlace (sums.data()), windows, inverseWeights.data());
    maskedMeans (sumInPlace (moreSums.data()), windows, inverseWeights.data(), input.data(), output.data());
    EXPECT_EQ (output, input);
}
}
