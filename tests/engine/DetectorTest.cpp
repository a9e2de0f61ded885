/*
 * Drives the detector of SpectralEngine directly with synthetic spectra in dB per log bin, one hop
 * at a time, and reads back the reduction in dB per bin. A fixture prepares a 48 kHz, quality 2
 * engine with the optional stages off; each test sets parameters, calls refresh when curves or
 * times change, and feeds hops to a DetectorState. DirectDetector re-evaluates the whole
 * definition window by window in double precision. The engine must match it, give the same bits on
 * the baseline and AVX2 paths, and ignore stale scratch. The window filters are checked against
 * brute force.
 */
#include "SpectralEngine.h"
#include "WindowFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Spectrum = std::vector<float>;

// Level of the flat background; peaks are added on top of it.
constexpr float backgroundDb = -40.0f;

Spectrum flatSpectrum (float levelDb = backgroundDb)
{
    // One value per log bin, all at levelDb.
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
    // Both ends inclusive.
    return *std::max_element (s.begin() + from, s.begin() + to + 1);
}

// An engine at 48 kHz, quality 2, with a flat sensitivity curve and the block's
// curve and coefficient refresh done, driving one detector directly.
class Detector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ear weight 0 makes the sensitivity curve flat, and squeal, protect and density at 0
        // leave only the basic path until a test turns them on.
        engine.prepare (48000.0, 2);
        params.curve.earWeight = 0.0f;
        params.squeal = 0.0f;
        params.protect = 0.0f;
        params.density = 0.0f;
        refresh();
    }

    // Tests call this after changing the curve, attack or release and before the next hop, so the
    // engine's per-bin tables follow the parameters.
    void refresh() { engine.updateCurves (params); }

    int binOf (float hz) const { return engine.frequencyToLogBin (hz); }

    const Spectrum& hop (const Spectrum& spectrum, DetectorState& state)
    {
        // The result goes into the one shared reduction buffer, so the returned reference is
        // overwritten by the next hop; tests copy the value they need first.
        engine.detect (state, spectrum.data(), reduction.data(), params);
        return reduction;
    }

    // Uses the first channel's detector state.
    const Spectrum& hop (const Spectrum& spectrum) { return hop (spectrum, engine.detectors[0]); }

    const Spectrum& hops (const Spectrum& spectrum, int count)
    {
        for (int i = 0; i < count; ++i)
            hop (spectrum);
        // Returns the reduction of the last hop only.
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
    // The -100 dB case expects 0 even at selectivity 0, because a silent hop reduces nothing.
    for (const auto& c : { Case { 0.5f, backgroundDb, 0.0f },
                           Case { 1.0f, backgroundDb, 0.0f },
                           Case { 0.0f, backgroundDb, kneeFoot },
                           Case { 0.0f, -100.0f, 0.0f } }) // silence
    {
        SCOPED_TRACE (testing::Message() << "selectivity " << c.selectivity << ", level " << c.levelDb);
        // Reset so averages from the previous case do not carry over; after 20 hops every bin must
        // hold the expected value, so both the minimum and the maximum are checked.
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
    // Resets, sets depth and range, and returns the reduction at the peak after 30 hops.
    const auto reductionFor = [&] (float heightDb, float depth, float range)
    {
        engine.reset();
        params.depth = depth;
        params.range = range;
        return hops (withPeak (flatSpectrum(), peak, heightDb), 30)[(size_t) peak];
    };

    float previous = 0.0f;
    // Taller peaks must be reduced more.
    for (const float height : { 6.0f, 12.0f, 24.0f })
    {
        const float r = reductionFor (height, 0.5f, 30.0f);
        EXPECT_GT (r, previous) << height << " dB";
        previous = r;
    }

    EXPECT_GT (reductionFor (12.0f, 1.0f, 30.0f), reductionFor (12.0f, 0.5f, 30.0f));
    EXPECT_EQ (reductionFor (12.0f, 0.0f, 30.0f), 0.0f);
    // A 24 dB peak at full depth must be capped at exactly the 3 dB range, and range 0 leaves
    // nothing.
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
    // A ripple of ±1.5 dB with a period of 24 bins.
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] += 1.5f * (float) std::sin (juce::MathConstants<double>::twoPi * (double) k / 24.0);
    spectrum = withPeak (withPeak (spectrum, binOf (1000.0f), 20.0f, 2.0f), binOf (3000.0f), 12.0f, 1.5f);
    spectrum = withPeak (spectrum, binOf (340.0f), 10.0f, 2.0f);
    // The notch, 40 dB deep from 280 to 320 Hz, sits just below the 10 dB peak at 340 Hz.
    for (int k = binOf (280.0f); k <= binOf (320.0f); ++k)
        spectrum[(size_t) k] -= 40.0f;

    params.range = 30.0f;
    // Attack is in milliseconds, as hopsFor below reads it; refresh passes it to the engine's
    // per-bin coefficients.
    params.attack = 0.1f;
    refresh();
    const auto& r = hops (spectrum, 5);

    struct Expected { size_t bin; float db; };
    // Values after five hops from the independent evaluation, within 0.01 dB; bins inside the
    // notch and far from every peak must stay at 0.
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
    // Reduction with the flat curve, as the baseline.
    const float plain = hops (spectrum, 30)[(size_t) peak];

    // The threshold subtracts the sensitivity in dB, so a +6 dB band at the peak must add more
    // than 3 dB of reduction, and a -12 dB band must lift the threshold past the peak.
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
    // The log axis spans a frequency ratio of 1100 over 2047 bin steps, about 0.00494 octaves per
    // bin.
    EXPECT_FLOAT_EQ (perBin, std::log2 (1100.0f) / 2047.0f);

    struct Case { float sharpness; float octaves; int h; int backgroundMin; };
    // The peak width is 0.25 x 0.125^sharpness octaves: 0.25, 0.088 and 1/32 for sharpness 0, 0.5
    // and 1. At 0.00494 octaves per bin those are 50.6, 17.9 and 6.3 bins, and the envelope
    // half-widths 25, 9 and 3 are half of that, rounded.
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
    // A one-pole coefficient per hop for a 2.5 s time constant.
    EXPECT_FLOAT_EQ (constants.protectCoef, std::exp (-engine.hopSeconds / 2.5f));
}

TEST (DetectorWidths, SoftKneeMeetsBothLines)
{
    // Inside ±1.5 dB the knee is (x + 1.5)^2 / 6, which is 0 at -1.5, 0.375 at 0 and 1.5 at 1.5,
    // so it meets the zero line below and the identity above without a jump; 1.4999 tests the
    // curved branch just short of the joint.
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
    // The expected bins follow this rule: an inner bin above its right neighbour and not below its
    // left one, holding more than 0.5 dB; peaks come back in bin order.
    collectReductionPeaks (target.data(), peaks);

    std::vector<int> bins;
    for (const auto& p : peaks)
        bins.push_back (p.logBin);
    EXPECT_EQ (bins, (std::vector<int> { 101, 202, 400 }));
    // The first peak is the plateau's right bin, 101, carrying its 4 dB.
    EXPECT_EQ (peaks.front().reductionDb, 4.0f);
}

TEST_F (Detector, DensityReducesHarmonicsOfStrongPeaks)
{
    const auto fundamental = (size_t) binOf (500.0f);
    // offsets[0] and offsets[1] serve as the second and third harmonics, in log bins above the
    // fundamental.
    const auto second = fundamental + (size_t) engine.detectorConstants.harmonicOffsets[0];
    const auto third = fundamental + (size_t) engine.detectorConstants.harmonicOffsets[1];
    // Small bumps on the harmonics keep them out of valleys, below any threshold.
    const auto spectrum = withPeak (withPeak (withPeak (flatSpectrum(), (int) fundamental, 24.0f),
                                              (int) second, 1.0f), (int) third, 1.0f);
    params.depth = 1.0f;
    params.range = 30.0f;
    // Without density, nothing from 40 bins above the fundamental up to the top may be reduced;
    // the 1 dB bumps stay below every threshold.
    EXPECT_LT (maxOver (hops (spectrum, 30), (int) fundamental + 40, numLogBins - 1), 0.01f);

    // Harmonic m takes density x 0.8^(m - 2) of the fundamental's reduction.
    params.density = 0.5f;
    engine.reset();
    const auto& r = hops (spectrum, 30);
    ASSERT_GT (r[fundamental], 10.0f);
    // At density 0.5 the second harmonic takes 0.5 and the third 0.5 x 0.8 = 0.4 of the
    // fundamental's reduction, within 0.1 % of it. The bumps keep the harmonics' prominence above
    // -1 dB, which the direct evaluation requires before it places a harmonic.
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
    // The peak sits 120 bins below the top, fewer than the smallest harmonic offset, so no
    // harmonic fits on the axis; nothing up to 200 bins below the top may be reduced either.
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
    // Fast times first, to find the settled reduction for this tone.
    params.release = 1.0f;
    refresh();
    const float target = hops (withTone, 5)[(size_t) peak];
    ASSERT_GT (target, 5.0f);

    params.attack = 200.0f;
    params.release = 600.0f;
    refresh();
    // The per-bin time scale at the peak, which hopsFor multiplies the time by before turning
    // milliseconds into whole hops, rounding up.
    const float scale = engine.timeScale[(size_t) peak];
    const auto hopsFor = [&] (float ms) { return (int) std::ceil (ms * 0.001f * scale / engine.hopSeconds); };
    const float oneMinusE = 1.0f - std::exp (-1.0f);

    engine.reset();
    // One hop short of the time constant the reduction stays below 1 - 1/e of the target and the
    // next hop reaches it, with 0.1 % slack; 200 more hops settle within 0.01 dB.
    const int attackHops = hopsFor (params.attack);
    // The first hop seeds the averages with the tone itself, so every hop sees the same target.
    EXPECT_LT (hops (withTone, attackHops - 1)[(size_t) peak], oneMinusE * target);
    EXPECT_GE (hop (withTone)[(size_t) peak], oneMinusE * target * 0.999f);
    const float reached = hops (withTone, 200)[(size_t) peak];
    EXPECT_NEAR (reached, target, 0.01f);

    const int releaseHops = hopsFor (params.release);
    const auto flat = flatSpectrum();
    // Release from the settled value on a flat spectrum: one hop short it is still above reached /
    // e, and the computed hop is at or below that, with 0.1 % slack.
    EXPECT_GT (hops (flat, releaseHops - 1)[(size_t) peak], reached / std::exp (1.0f));
    EXPECT_LE (hop (flat)[(size_t) peak], reached / std::exp (1.0f) * 1.001f);
}

TEST_F (Detector, AJumpOfTwentyDecibelsRelaxesByTheTransientAmount)
{
    const int peak = binOf (1000.0f);
    const auto before = withPeak (flatSpectrum(), peak, 18.0f);
    auto after = before;
    // The whole mid band jumps by 20 dB in one hop, and the peak stays where it is.
    for (int k = engine.midBandStart; k < engine.midBandEnd; ++k)
        after[(size_t) k] += 20.0f;

    params.depth = 1.0f;
    params.range = 30.0f;
    params.attack = 0.1f;
    refresh();

    params.transient = 0.0f;
    hop (before);
    // Transient 0 gives the reduction the jump gets without any relaxing.
    const float unrelaxed = hop (after)[(size_t) peak];
    ASSERT_GT (unrelaxed, 3.0f);

    for (const float transient : { 0.35f, 1.0f })
    {
        engine.reset();
        params.transient = transient;
        hop (before);
        const float relaxed = hop (after)[(size_t) peak];
        const auto& state = engine.detectors[0];
        // The first hop seeds the previous levels, so its flux is 0. The jump then gives a flux of
        // 20 dB, far above 1.6 x (0 + 0.25), so the onset and the transient envelope reach 1 and
        // the mean moves from 0 to 20 x its rate. The reduction is scaled by 1 - transient.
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

    // Unprotected references: the softer peak once settled, then the first hop of the louder one.
    hops (softer, 5);
    const float freeSofter = reduction[peak];
    const float freeLouder = hop (louder)[peak];

    engine.reset();
    params.protect = 1.0f;
    // A steady note passes once its long-term level has caught up.
    EXPECT_NEAR (hops (softer, 600)[peak], freeSofter, 0.01f * freeSofter);

    const auto& state = engine.detectors[0];
    const float a = engine.detectorConstants.protectCoef;
    // The state is read before the louder hop and advanced one step here by the same updates: the
    // local maximum into a one-pole, warmup towards 1. With protect at 1 the cap alone decides:
    // 1.5 x long-term / warmup.
    const float longTerm = a * state.longTermReductionDb[peak] + (1.0f - a) * freeLouder;
    const float warmup = a * state.warmup + (1.0f - a);
    ASSERT_GT (freeLouder, 2.0f * freeSofter);
    EXPECT_NEAR (hop (louder)[peak], 1.5f * longTerm / warmup, 1.0e-3f * freeLouder);

    engine.reset();
    params.sidechain = true; // protect has no effect on a sidechain
    hops (softer, 600);
    // With the sidechain on, the louder hop must equal its unprotected value exactly.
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
        // A 10 dB rise of the whole mid band puts every bin more than 6 dB above its slow level;
        // from 45 % of such bins the gate is 0, so nothing may remain.
        if (c.wholeBandRises)
            for (int k = engine.midBandStart; k < engine.midBandEnd; ++k)
                tone[(size_t) k] += 10.0f;

        hops (quiet, 20);
        // Twenty quiet hops first, so the tone arrives as a sudden rise; the largest reduction
        // anywhere is read.
        const float r = maxOver (hop (tone), 0, numLogBins - 1);
        if (c.expectReduction)
        {
            // Between 6 dB and the cap of 6 + 18 x squeal, 24 dB here.
            EXPECT_GT (r, 6.0f);
            EXPECT_LE (r, 24.0f);
        }
        else
        {
            // Outside the presence region, or with the gate closed, nothing may be reduced.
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
    // partly puts a NaN, a +Inf at the peak and a -Inf into the clean spectrum.
    partly[(size_t) peak] = inf;
    partly[1500] = -inf;

    for (const auto& bad : { flatSpectrum (nan), flatSpectrum (inf), flatSpectrum (-inf), partly })
    {
        // Two states on one engine: one sees only clean hops, the other gets the bad spectrum at
        // hops 50 to 52.
        DetectorState reference, poisoned;
        reference.prepare();
        poisoned.prepare();
        Spectrum expected;

        for (int i = 0; i < 600; ++i)
        {
            // Copied before the poisoned hop, which overwrites the shared buffer; after the loop
            // that buffer holds the poisoned state's last hop.
            expected = hop (clean, reference);
            const auto& r = hop (i >= 50 && i < 53 ? bad : clean, poisoned);
            for (size_t k = 0; k < (size_t) numLogBins; ++k)
                ASSERT_TRUE (std::isfinite (r[k])) << "hop " << i << ", bin " << k;
        }

        for (size_t k = 0; k < (size_t) numLogBins; ++k)
        {
            // After the remaining 547 clean hops the poisoned state must match within 1e-3 dB, and
            // its averages must be finite again.
            ASSERT_NEAR (reduction[k], expected[k], 1.0e-3f) << k;
            ASSERT_TRUE (std::isfinite (poisoned.focusAverageDb[k]) && std::isfinite (poisoned.slowDb[k])
                         && std::isfinite (poisoned.longTermReductionDb[k]));
        }
        EXPECT_TRUE (std::isfinite (poisoned.fluxMean));
        // Confirms that the clean run reduces the peak at all.
        EXPECT_GT (expected[(size_t) peak], 3.0f);
    }
}

//==============================================================================
// Hops that make every step of the detector work, in a few settings: a noisy,
// sloping spectrum with narrow peaks, now and then a sudden tone in the presence
// region, a rise of the whole band, a 45 dB notch that the valley mask keeps
// out of the background, or silence; density, squeal, protect and focus on.
struct VariedHop
{
    Spectrum spectrumDb;
    EngineParams params;
};

std::vector<VariedHop> variedHops (const SpectralEngine& engine)
{
    // Fixed seeds make every run, and every engine given these hops, see the same spectra.
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 2.5f);
    const auto binOf = [&] (float hz) { return engine.frequencyToLogBin (hz); };

    std::vector<VariedHop> hops;
    for (int i = 0; i < 24; ++i)
    {
        Spectrum s ((size_t) numLogBins);
        for (size_t k = 0; k < s.size(); ++k)
            s[k] = -35.0f - 3.0f * std::log2 (engine.logBinHz[k] / 1000.0f) + noise (random);
        for (const float hz : { 180.0f, 950.0f, 2600.0f, 4100.0f })
            s = withPeak (s, binOf (hz), 12.0f + (float) (i % 4) * 4.0f);

        // i % 6 picks a sudden 30 dB tone at 3 kHz (hops 2, 8, 14, 20), a 15 dB rise of the mid
        // band (3, 9, 15) or a 45 dB notch from 280 to 340 Hz (4, 10, 16, 22).
        if (i % 6 == 2)
            s = withPeak (s, binOf (3000.0f), 30.0f, 1.0f);
        if (i % 6 == 3)
            for (int k = engine.midBandStart; k < engine.midBandEnd; ++k)
                s[(size_t) k] += 15.0f;
        if (i % 6 == 4)
            for (int k = binOf (280.0f); k <= binOf (340.0f); ++k)
                s[(size_t) k] -= 45.0f;
        // Hop 21, which would have had the band rise, is silent instead.
        if (i == 21)
            s = flatSpectrum (-120.0f);

        EngineParams params;
        params.depth = 1.0f;
        params.range = 40.0f;
        params.density = 0.6f;
        params.squeal = 1.0f;
        params.focus = 0.5f;
        params.transient = 0.5f;
        // Protect changes after 12 hops and sharpness after 8, so state built under one setting
        // carries into the next.
        params.protect = i < 12 ? 0.5f : 0.2f;
        params.sharpness = i < 8 ? 0.3f : 0.8f;
        hops.push_back ({ s, params });
    }
    return hops;
}

bool sameBits (const Spectrum& a, const Spectrum& b)
{
    // Compares bytes, so NaNs with equal bits match and +0 and -0 do not.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

TEST (DetectorPaths, BaselineAndAvx2GiveTheSameBits)
{
    // Skipped on CPUs without AVX2.
    if (widestSimdPath() != SimdPath::avx2)
        GTEST_SKIP() << "this CPU runs no AVX2";

    for (const int quality : { 0, 2 })
    {
        SCOPED_TRACE (testing::Message() << "quality " << quality);
        SpectralEngine baseline, avx2;
        baseline.prepare (48000.0, quality);
        avx2.prepare (48000.0, quality);
        // Both engines are prepared alike, then each is forced onto one path.
        baseline.simdPath = SimdPath::baseline;
        avx2.simdPath = SimdPath::avx2;

        Spectrum fromBaseline ((size_t) numLogBins), fromAvx2 ((size_t) numLogBins);
        const auto hops = variedHops (baseline);
        for (size_t i = 0; i < hops.size(); ++i)
        {
            baseline.updateCurves (hops[i].params);
            avx2.updateCurves (hops[i].params);
            baseline.detect (baseline.detectors[0], hops[i].spectrumDb.data(), fromBaseline.data(), hops[i].params);
            avx2.detect (avx2.detectors[0], hops[i].spectrumDb.data(), fromAvx2.data(), hops[i].params);
            // Every hop must give identical bits, not merely close values.
            ASSERT_TRUE (sameBits (fromBaseline, fromAvx2)) << "hop " << i;
        }
        // Confirms that the hops did reduce something.
        EXPECT_GT (*std::max_element (fromBaseline.begin(), fromBaseline.end()), 1.0f);
    }
}

// The detector's definition evaluated directly, window by window in double
// precision, for one detection channel: what the engine's prefix sums, window
// tables and skipped work must agree with.
class DirectDetector
{
public:
    // Keeps its own DetectorState, prepared on construction, and reads only the engine's constants
    // and per-bin tables.
    explicit DirectDetector (const SpectralEngine& e) : engine (e) { state.prepare(); }

    Spectrum hop (const Spectrum& spectrumDb, const EngineParams& params)
    {
        const DetectorSettings s (params);
        const auto& c = engine.detectorConstants;
        const float dt = engine.hopSeconds;
        // One-pole coefficient for a time constant in seconds at the engine's hop time.
        const auto coefficient = [dt] (float seconds) { return std::exp (-dt / seconds); };

        Spectrum x ((size_t) n);
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = std::isfinite (spectrumDb[k]) ? spectrumDb[k] : -96.0f;
        // The first hop seeds the focus, previous and slow averages with itself, so they do not
        // ramp up from zero.
        if (! state.initialised)
        {
            state.focusAverageDb = state.previousDb = state.slowDb = x;
            state.initialised = true;
        }

        // The focus average's time constant runs from 0.08 s at focus 0 to 3 s at focus 1, 0.81 s
        // at 0.5; focused moves each bin towards the lower of its level and that average by the
        // focus fraction.
        const float a = coefficient (2.92f * s.focus * s.focus + 0.08f);
        Spectrum focused ((size_t) n);
        float loudest = -96.0f;
        for (size_t k = 0; k < x.size(); ++k)
        {
            state.focusAverageDb[k] = a * state.focusAverageDb[k] + (1.0f - a) * x[k];
            focused[k] = x[k] + s.focus * (std::min (x[k], state.focusAverageDb[k]) - x[k]);
            loudest = std::max (loudest, x[k]);
        }
        // A hop whose loudest bin is below -90 dB counts as silent: no reduction, no harmonics and
        // no squeal.
        const bool silent = loudest < -90.0f;

        // The envelope through the bins that are the maxima of their windows.
        const auto widths = sharpnessWidthsFor (s.sharpness, engine.octavesPerLogBin);
        const int h = widths.envelopeHalfWidth;
        // Envelope points are the bins equal to the maximum of their window of half-width h.
        const auto windowMax = maxima (focused, h);
        Spectrum joined = focused;
        std::vector<int> points;
        for (int k = 0; k < n; ++k)
            if (focused[(size_t) k] >= windowMax[(size_t) k])
                points.push_back (k);
        // Between points the envelope is the straight line joining them; before the first point
        // and after the last it holds the end point's value.
        for (int k = 0; k < n && ! points.empty(); ++k)
        {
            const auto next = std::lower_bound (points.begin(), points.end(), k);
            if (next == points.end())
                joined[(size_t) k] = focused[(size_t) points.back()];
            else if (next == points.begin() || *next == k)
                joined[(size_t) k] = focused[(size_t) *next];
            else
            {
                const int from = *(next - 1), to = *next;
                const float slope = (focused[(size_t) to] - focused[(size_t) from]) / (float) (to - from);
                joined[(size_t) k] = focused[(size_t) from] + (float) (k - from) * slope;
            }
        }
        // The joined curve is then smoothed by a mean of half-width h / 2, at least 1.
        const auto envelope = means (joined, std::vector<int> ((size_t) n, std::max (1, h / 2)));

        std::vector<int> backgroundWidths ((size_t) n), spreadWidths ((size_t) n);
        for (size_t k = 0; k < (size_t) n; ++k)
        {
            // Window widths follow each bin's twoBinWidth scaled by 4 - 2.5 x protect, so protect
            // narrows them, with backgroundMin and spreadMin as floors.
            const auto widthBins = (int) std::ceil ((4.0f - 2.5f * s.protect) * engine.twoBinWidth[k]);
            backgroundWidths[k] = std::max (widths.backgroundMin, widthBins);
            spreadWidths[k] = std::max (c.spreadMin, widthBins);
        }

        const auto loudestNear = maxima (envelope, c.spreadMin);
        Spectrum mask ((size_t) n);
        // The valley mask drops bins more than 30 dB below the loudest envelope within spreadMin,
        // so a deep notch does not pull the background down.
        for (size_t k = 0; k < mask.size(); ++k)
            mask[k] = envelope[k] > loudestNear[k] - 30.0f ? 1.0f : 0.0f;

        auto background = maskedMeans (envelope, mask, backgroundWidths);
        // The background starts as the masked mean; three times over, the envelope is clipped to
        // 1.5 dB above it and the mean is taken again, so peaks lift it less on each pass.
        for (int pass = 0; pass < 3; ++pass)
        {
            Spectrum clipped ((size_t) n);
            for (size_t k = 0; k < clipped.size(); ++k)
                clipped[k] = std::min (envelope[k], background[k] + 1.5f);
            background = maskedMeans (clipped, mask, backgroundWidths);
        }

        Spectrum prominence ((size_t) n), squares ((size_t) n);
        for (size_t k = 0; k < prominence.size(); ++k)
        {
            prominence[k] = envelope[k] - background[k];
            // Prominence is clamped to -6..2 dB before squaring, so the spread measures the ripple
            // around the background rather than the peaks.
            const float clamped = std::clamp (prominence[k], -6.0f, 2.0f);
            squares[k] = clamped * clamped;
        }
        const auto spread = means (squares, spreadWidths);

        Spectrum r ((size_t) n, 0.0f);
        for (size_t k = 0; k < r.size() && ! silent; ++k)
        {
            // With a flat spectrum the spread is 0, and at selectivity 0.5 this gives 0.25 x 1 + 1
            // + 2.5 = 3.75 dB. The reduction is the soft knee of the excess times 2 x depth,
            // capped at range, and only for bins above the floor and inside the mask.
            const float threshold = (std::sqrt (spread[k]) + 0.25f) * (s.selectivity + 0.5f) + 1.0f
                                    + 5.0f * s.selectivity - engine.sensitivityDb[k];
            if (focused[k] > -96.0f && mask[k] != 0.0f)
                r[k] = std::min (softKnee (prominence[k] - threshold) * 2.0f * s.depth, s.range);
        }

        if (s.density > 0.001f && ! silent)
        {
            std::vector<Peak> peaks;
            peaks.reserve ((size_t) n);
            collectReductionPeaks (r.data(), peaks);
            // Only the 16 strongest reduction peaks place harmonics.
            const auto kept = std::min ((size_t) 16, peaks.size());
            std::partial_sort (peaks.begin(), peaks.begin() + (std::ptrdiff_t) kept, peaks.end(),
                               [] (const Peak& p, const Peak& q) { return p.reductionDb > q.reductionDb; });
            Spectrum harmonics ((size_t) n, 0.0f);
            for (size_t p = 0; p < kept; ++p)
            {
                float weight = s.density;
                // Each harmonic takes density x 0.8 per step of its fundamental's reduction, stops
                // at the top of the axis, and lands only where the prominence is above -1 dB;
                // where claims overlap, the largest wins.
                for (const int offset : c.harmonicOffsets)
                {
                    const auto idx = (size_t) (peaks[p].logBin + offset);
                    if (idx >= (size_t) n)
                        break;
                    if (prominence[idx] > -1.0f)
                        harmonics[idx] = std::max (harmonics[idx], weight * peaks[p].reductionDb);
                    weight *= 0.8f;
                }
            }
            // Harmonics are widened by a window maximum of half-width h and then a mean of h / 2,
            // joined to the reduction by maximum, and capped at range again.
            const auto widened = means (maxima (harmonics, h), std::vector<int> ((size_t) n, std::max (1, h / 2)));
            for (size_t k = 0; k < r.size(); ++k)
                r[k] = std::min (std::max (r[k], widened[k]), s.range);
        }

        const float p = c.protectCoef;
        // After n hops warmup is 1 - p^n, so dividing by it removes the start's bias towards 0;
        // after the first hop it is 1 - p.
        state.warmup = p * state.warmup + (1.0f - p);
        const auto localMax = maxima (r, c.protectHalfWidth);
        for (size_t k = 0; k < r.size(); ++k)
        {
            // The long-term level follows the local maximum over protectHalfWidth, and protect
            // blends the reduction with a cap of 1.5 x that level. The result is then smoothed
            // with the attack coefficient when rising and the release coefficient otherwise.
            state.longTermReductionDb[k] = p * state.longTermReductionDb[k] + (1.0f - p) * localMax[k];
            if (s.protect > 0.001f)
                r[k] = s.protect * std::min (1.5f * state.longTermReductionDb[k] / std::max (state.warmup, 1.0e-6f), r[k])
                       + (1.0f - s.protect) * r[k];
            const float k1 = r[k] > state.smoothedReductionDb[k] ? engine.attackCoef[k] : engine.releaseCoef[k];
            state.smoothedReductionDb[k] = r[k] + k1 * (state.smoothedReductionDb[k] - r[k]);
        }

        const int from = engine.midBandStart, to = engine.midBandEnd;
        double rise = 0.0;
        int risingBins = 0;
        Spectrum riseDb ((size_t) n, 0.0f);
        for (int k = from; k < to; ++k)
        {
            // flux is the mean positive rise over the mid band against the previous hop; riseDb
            // compares with the slow level, and bins more than 6 dB up count as rising.
            rise += std::max (x[(size_t) k] - state.previousDb[(size_t) k], 0.0f);
            riseDb[(size_t) k] = x[(size_t) k] - state.slowDb[(size_t) k];
            risingBins += riseDb[(size_t) k] > 6.0f ? 1 : 0;
        }
        const auto flux = (float) (rise / (to - from));
        // onset is 0 until the flux reaches 1.6 x (mean + 0.25) and 1 from 3.1 x; the mean is
        // updated only afterwards, so it holds earlier hops alone.
        const float onset = std::clamp ((flux / (state.fluxMean + 0.25f) - 1.6f) / 1.5f, 0.0f, 1.0f);
        state.fluxMean += (1.0f - coefficient (0.4f)) * (flux - state.fluxMean);
        // The transient envelope jumps to the onset and decays with 0.06 s; relax lowers the
        // smoothed reduction by it times the transient setting.
        state.transientEnvelope = std::max (coefficient (0.06f) * state.transientEnvelope, onset);
        const float relax = 1.0f - state.transientEnvelope * s.transient;
        const float slow = coefficient (0.25f);
        // Previous and slow levels are updated only after this hop's rises are measured.
        for (size_t k = 0; k < x.size(); ++k)
        {
            state.previousDb[k] = x[k];
            state.slowDb[k] = slow * state.slowDb[k] + (1.0f - slow) * x[k];
        }

        Spectrum squeal ((size_t) n, 0.0f);
        // The gate is 1 while at most 25 % of the mid-band bins are rising and 0 from 45 %; at 35
        // % it is 0.5.
        const float gate = std::clamp (1.0f - ((float) risingBins / (float) (to - from) - 0.25f) / 0.2f, 0.0f, 1.0f);
        if (s.squeal > 0.001f && ! silent && gate > 0.0f)
        {
            const auto local = means (focused, std::vector<int> ((size_t) n, c.spreadMin));
            for (int k = from; k < to; ++k)
            {
                const auto i = (size_t) k;
                // z needs both conditions: above the local mean by 6 - 3 x squeal dB and above the
                // slow level by 10 - 4 x squeal dB, which at squeal 1 is 3 and 6 dB.
                const float z = std::min (focused[i] - local[i] - (6.0f - 3.0f * s.squeal),
                                          riseDb[i] - (10.0f - 4.0f * s.squeal));
                // Squeal is z x (1 + 2 x squeal), capped at 6 + 18 x squeal, scaled by the
                // presence weight and the gate, then widened by a maximum over squealHalfWidth.
                if (engine.presenceWeight[i] > 0.0f && focused[i] > -96.0f && z > 0.0f)
                    squeal[i] = std::min (z * (1.0f + 2.0f * s.squeal), 6.0f + 18.0f * s.squeal)
                                * engine.presenceWeight[i] * gate;
            }
            squeal = maxima (squeal, c.squealHalfWidth);
        }

        const float release = coefficient (0.08f);
        for (size_t k = 0; k < r.size(); ++k)
        {
            auto& envelopeDb = state.squealEnvelopeDb[k];
            // The squeal envelope follows rises at once and falls with 0.08 s; the result is the
            // larger of it and the relaxed smoothed reduction, so range does not cap squeal.
            envelopeDb = squeal[k] > envelopeDb ? squeal[k] : squeal[k] + release * (envelopeDb - squeal[k]);
            r[k] = std::max (envelopeDb, relax * state.smoothedReductionDb[k]);
        }
        return r;
    }

private:
    static constexpr int n = numLogBins;

    // Window ends clipped to the axis.
    static int lowest (int k, int h) { return std::max (0, k - h); }
    static int highest (int k, int h) { return std::min (n - 1, k + h); }

    static Spectrum maxima (const Spectrum& input, int h)
    {
        Spectrum output ((size_t) n);
        for (int k = 0; k < n; ++k)
            output[(size_t) k] = maxOver (input, lowest (k, h), highest (k, h));
        return output;
    }

    static Spectrum means (const Spectrum& input, const std::vector<int>& widths)
    {
        return maskedMeans (input, Spectrum ((size_t) n, 1.0f), widths);
    }

    static Spectrum maskedMeans (const Spectrum& input, const Spectrum& mask, const std::vector<int>& widths)
    {
        Spectrum output ((size_t) n);
        for (int k = 0; k < n; ++k)
        {
            const int h = widths[(size_t) k];
            double weighted = 0.0, weight = 0.0;
            for (int j = lowest (k, h); j <= highest (k, h); ++j)
            {
                weighted += (double) input[(size_t) j] * mask[(size_t) j];
                weight += mask[(size_t) j];
            }
            // A window with no weight keeps the bin's own value.
            output[(size_t) k] = weight > 1.0e-9 ? (float) (weighted / weight) : input[(size_t) k];
        }
        return output;
    }

    const SpectralEngine& engine;
    DetectorState state;
};

TEST (DetectorDefinition, TheEngineMatchesADirectEvaluation)
{
    for (const int quality : { 0, 2 })
    {
        SCOPED_TRACE (testing::Message() << "quality " << quality);
        SpectralEngine engine;
        engine.prepare (48000.0, quality);
        DirectDetector direct (engine);

        Spectrum reduction ((size_t) numLogBins);
        float largest = 0.0f;
        const auto hops = variedHops (engine);
        for (size_t i = 0; i < hops.size(); ++i)
        {
            engine.updateCurves (hops[i].params);
            engine.detect (engine.detectors[0], hops[i].spectrumDb.data(), reduction.data(), hops[i].params);
            const auto expected = direct.hop (hops[i].spectrumDb, hops[i].params);
            for (size_t k = 0; k < (size_t) numLogBins; ++k)
                ASSERT_NEAR (reduction[k], expected[k], 2.0e-3f) << "hop " << i << ", bin " << k;
            largest = std::max (largest, *std::max_element (expected.begin(), expected.end()));
        }
        // Confirms the hops reach the harder cases, with more than 6 dB somewhere.
        EXPECT_GT (largest, 6.0f);
    }
}

// Every step writes the scratch it reads: whatever an earlier hop (or another
// channel) left there changes nothing.
TEST (DetectorScratch, WhatAHopLeavesBehindNeverReachesTheNext)
{
    SpectralEngine clean, dirty;
    clean.prepare (48000.0, 2);
    dirty.prepare (48000.0, 2);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    Spectrum fromClean ((size_t) numLogBins), fromDirty ((size_t) numLogBins);
    const auto hops = variedHops (clean);
    for (size_t i = 0; i < hops.size(); ++i)
    {
        // Before each hop the dirty engine's detectorWork, prefixSums and backgroundWeights are
        // filled with NaN; the outputs must still match the clean engine bit for bit.
        for (auto& work : dirty.detectorWork)
            std::fill (work.begin(), work.end(), nan);
        for (auto& sums : dirty.prefixSums)
            std::fill (sums.begin(), sums.end(), (double) nan);
        std::fill (dirty.backgroundWeights.begin(), dirty.backgroundWeights.end(), (double) nan);

        clean.updateCurves (hops[i].params);
        dirty.updateCurves (hops[i].params);
        clean.detect (clean.detectors[0], hops[i].spectrumDb.data(), fromClean.data(), hops[i].params);
        dirty.detect (dirty.detectors[0], hops[i].spectrumDb.data(), fromDirty.data(), hops[i].params);
        ASSERT_TRUE (sameBits (fromClean, fromDirty)) << "hop " << i;
    }
}

//==============================================================================
class WindowFilters : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // Seeded by the half-width, so each instance gets its own levels between -60 and 0 dB.
        std::mt19937 random ((unsigned) GetParam() + 1);
        std::uniform_real_distribution<float> level (-60.0f, 0.0f);
        for (auto& v : input)
            v = level (random);
        // The mask is 0 on every third run of 37 bins, so masked windows mix empty and full
        // stretches.
        for (size_t k = 0; k < input.size(); ++k)
            mask[k] = (k / 37) % 3 == 0 ? 0.0f : 1.0f;
    }

    template <typename Reduce>
    float brute (int k, int h, Reduce reduce) const
    {
        // The window around k clipped to the axis, passed to reduce as inclusive bounds.
        return reduce (std::max (0, k - h), std::min (numLogBins - 1, k + h));
    }

    Spectrum input = flatSpectrum (0.0f), mask = flatSpectrum (0.0f), output = flatSpectrum (0.0f);
    // Prefix sums need one slot more than there are bins.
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

    // The maximum must be exact; the mean, built from sums, may differ by 1e-4 dB.
    slidingMaximum (input.data(), output.data(), h, scratch.data(), SimdPath::baseline);
    for (int k = 0; k < numLogBins; ++k)
        ASSERT_EQ (output[(size_t) k], brute (k, h, maximum)) << k;

    movingAverage (input.data(), output.data(), h, sums.data(), SimdPath::baseline);
    for (int k = 0; k < numLogBins; ++k)
        ASSERT_NEAR (output[(size_t) k], brute (k, h, mean), 1.0e-4f) << k;

    // Over a stretch of bins only (one at each end of the axis, one inside),
    // leaving the rest of the output alone.
    struct Stretch { int from, to; };
    // The last stretch ends at numLogBins, so the end bound is exclusive; 1e6 marks bins that must
    // stay untouched.
    for (const auto& s : { Stretch { 0, 300 }, Stretch { 700, 1301 }, Stretch { 1900, numLogBins } })
    {
        const float untouched = 1.0e6f;
        std::fill (output.begin(), output.end(), untouched);
        slidingMaximum (input.data(), output.data(), h, s.from, s.to, scratch.data(), SimdPath::baseline);
        for (int k = 0; k < numLogBins; ++k)
            ASSERT_EQ (output[(size_t) k], k < s.from || k >= s.to ? untouched : brute (k, h, maximum)) << k;

        std::fill (output.begin(), output.end(), untouched);
        movingAverage (input.data(), output.data(), h, s.from, s.to, sums.data(), SimdPath::baseline);
        for (int k = 0; k < numLogBins; ++k)
            ASSERT_NEAR (output[(size_t) k], k < s.from || k >= s.to ? untouched : brute (k, h, mean), 1.0e-4f) << k;
    }

    // Each bin its own width in the lower half (h, h + 1, h + 2, ...), then h
    // up to the top, as the detector's widths settle towards high frequencies.
    std::vector<int> widths ((size_t) numLogBins);
    // h to h + 4, following k % 5, in the lower half; h above.
    for (size_t k = 0; k < widths.size(); ++k)
        widths[k] = h + (k < widths.size() / 2 ? (int) (k % 5) : 0);

    WindowTable windows;
    windows.prepare();
    windows.build (widths.data(), uniformHalfWidthStart (widths.data()));
    // variableMeans reads the prefix sums returned by buildPrefixSums and the window table built
    // from the widths.
    variableMeans (buildPrefixSums (input.data(), numLogBins, sums.data()), windows, output.data(), SimdPath::baseline);
    for (int k = 0; k < numLogBins; ++k)
        ASSERT_NEAR (output[(size_t) k], brute (k, widths[(size_t) k], mean), 1.0e-4f) << k;

    // The masked mean: weights from the mask's sums, then the weighted sums,
    // each summed where its terms are written.
    for (size_t k = 0; k < (size_t) numLogBins; ++k)
    {
        // Terms are written one slot up, at k + 1, before sumInPlace turns each array into its
        // prefix sums.
        sums[k + 1] = mask[k];
        moreSums[k + 1] = (double) input[k] * mask[k];
    }
    std::vector<double> inverseWeights ((size_t) numLogBins);
    // Inverse weights come from the mask's sums; the masked means divide the weighted sums by the
    // weights and, as the expected values show, return the input where a window has no weight.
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

// From 0 up to 3000, wider than the whole axis, so clipped windows are tried at every size.
INSTANTIATE_TEST_SUITE_P (HalfWidths, WindowFilters, ::testing::Values (0, 1, 2, 3, 7, 8, 9, 101, 1023, 1500, 3000));

TEST (WindowFilterEdges, WindowsShrinkAtBothEnds)
{
    Spectrum input = flatSpectrum (0.0f), output = flatSpectrum (0.0f);
    Spectrum scratch = flatSpectrum (0.0f);
    input[3] = 5.0f;
    input[4] = 7.0f;
    input[2043] = 9.0f;
    input[2044] = 8.0f;

    // Values placed just inside and just outside the clipped windows at each end.
    slidingMaximum (input.data(), output.data(), 3, scratch.data(), SimdPath::baseline);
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
    // All sums are zero, so every window is weightless and the masked mean must return the input
    // unchanged.
    maskedWindowWeights (sumInPlace (sums.data()), windows, inverseWeights.data());
    maskedMeans (sumInPlace (moreSums.data()), windows, inverseWeights.data(), input.data(), output.data());
    EXPECT_EQ (output, input);
}
}
