/*
 * Checks the sensitivity curve and its helpers against closed-form values. Bell bands, tilt, low
 * and high cuts and their sum are evaluated in dB at chosen frequencies; curveParamsDiffer is
 * tried on each of the 28 float values of a record; the ear weighting and the 80-phon
 * equal-loudness contour are checked against their expected values. Records are built from a flat
 * curve with one change each, so each expected value traces to a single term.
 */
#include "SensitivityCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
CurveParams flatCurve()
{
    // Cuts at 20 Hz and 22 kHz leave the curve at 0 dB everywhere the flat cases sample, including
    // at both cut frequencies.
    CurveParams c;
    c.lowcut = 20.0f;
    c.highcut = 22000.0f;
    return c;
}

// Takes c by value and fills band slot 0, so the caller's record stays as it was.
CurveParams withBand (CurveParams c, float hz, float gainDb, float q)
{
    c.bandFreq[0] = hz;
    c.bandGain[0] = gainDb;
    c.bandQ[0] = q;
    return c;
}

//==============================================================================
struct CurveCase
{
    std::string name;
    std::function<CurveParams()> make;
    float hz;
    float expectedDb;
};

// Names a case in failure output by its shape and frequency.
void PrintTo (const CurveCase& c, std::ostream* os) { *os << c.name << " at " << c.hz << " Hz"; }

class CurveValues : public ::testing::TestWithParam<CurveCase> {};

TEST_P (CurveValues, MatchTheirFormula)
{
    const auto& c = GetParam();
    // Every case must match its expected dB to within 0.005 dB.
    EXPECT_NEAR (evaluateCurveDb (c.hz, c.make()), c.expectedDb, 0.005f);
}

// About 1.497 dB: 6 x exp(-1.389).
const float quarterOctaveBell = 6.0f * std::exp (-0.5f / 0.36f); // Q 1, one octave away

CurveParams boostAt1k() { return withBand (flatCurve(), 1000.0f, 6.0f, 1.0f); }
CurveParams narrowCutAt250() { return withBand (flatCurve(), 250.0f, -6.0f, 2.0f); }
CurveParams zeroQ() { return withBand (flatCurve(), 1000.0f, 6.0f, 0.0f); }
CurveParams negligibleGain() { return withBand (flatCurve(), 1000.0f, 0.5e-4f, 1.0f); }
CurveParams tiltUp() { auto c = flatCurve(); c.tilt = 3.0f; return c; }
CurveParams lowcutAt (float hz) { auto c = flatCurve(); c.lowcut = hz; return c; }
CurveParams highcutAt (float hz) { auto c = flatCurve(); c.highcut = hz; return c; }

CurveParams everything()
{
    auto c = withBand (flatCurve(), 1000.0f, 6.0f, 1.0f);
    c.tilt = 3.0f;
    c.lowcut = 100.0f;
    c.highcut = 5000.0f;
    return c;
}

// The bell expectations follow gain x exp(-0.5 / (0.36 / Q^2)) one octave from the centre: Q 1
// gives 0.36, Q 2 gives 0.09, and Q 0, taken as 0.05, gives 144. Tilt is 3 dB per octave around 1
// kHz, and each cut falls 24 dB per octave beyond its frequency. A low cut at 20.5 Hz would give
// 0.85 dB at 20 Hz and a high cut at 21.9 kHz 0.16 dB at 22 kHz, both far beyond the tolerance, so
// the expected 0 means such cuts count as off.
INSTANTIATE_TEST_SUITE_P (Shapes, CurveValues, ::testing::Values (
    CurveCase { "flat", flatCurve, 20.0f, 0.0f },
    CurveCase { "flat", flatCurve, 1000.0f, 0.0f },
    CurveCase { "flat", flatCurve, 22000.0f, 0.0f },
    CurveCase { "boost", boostAt1k, 1000.0f, 6.0f },
    CurveCase { "boost", boostAt1k, 500.0f, quarterOctaveBell },
    CurveCase { "boost", boostAt1k, 2000.0f, quarterOctaveBell },
    CurveCase { "narrow cut", narrowCutAt250, 250.0f, -6.0f },
    CurveCase { "narrow cut", narrowCutAt250, 500.0f, -6.0f * std::exp (-0.5f / 0.09f) },
    CurveCase { "Q 0 acts as Q 0.05", zeroQ, 2000.0f, 6.0f * std::exp (-0.5f / 144.0f) },
    CurveCase { "negligible gain", negligibleGain, 1000.0f, 0.0f },
    CurveCase { "tilt", tiltUp, 1000.0f, 0.0f },
    CurveCase { "tilt", tiltUp, 2000.0f, 3.0f },
    CurveCase { "tilt", tiltUp, 500.0f, -3.0f },
    CurveCase { "tilt", tiltUp, 250.0f, -6.0f },
    CurveCase { "low cut", [] { return lowcutAt (100.0f); }, 50.0f, -24.0f },
    CurveCase { "low cut", [] { return lowcutAt (100.0f); }, 25.0f, -48.0f },
    CurveCase { "low cut", [] { return lowcutAt (100.0f); }, 100.0f, 0.0f },
    CurveCase { "low cut", [] { return lowcutAt (100.0f); }, 400.0f, 0.0f },
    CurveCase { "low cut off", [] { return lowcutAt (20.5f); }, 20.0f, 0.0f },
    CurveCase { "high cut", [] { return highcutAt (5000.0f); }, 10000.0f, -24.0f },
    CurveCase { "high cut", [] { return highcutAt (5000.0f); }, 5000.0f, 0.0f },
    CurveCase { "high cut off", [] { return highcutAt (21900.0f); }, 22000.0f, 0.0f },
    CurveCase { "sum", everything, 2000.0f, quarterOctaveBell + 3.0f },
    CurveCase { "sum", everything, 50.0f, 3.0f * std::log2 (0.05f) - 24.0f },
    CurveCase { "sum", everything, 10000.0f, 3.0f * std::log2 (10.0f) - 24.0f }));

TEST (CurveValues, BandsAddUp)
{
    // Band 0 at 1 kHz, +6 dB, and band 5 at 2 kHz, -4 dB, both Q 1 and one octave apart.
    auto c = withBand (flatCurve(), 1000.0f, 6.0f, 1.0f);
    c.bandFreq[5] = 2000.0f;
    c.bandGain[5] = -4.0f;
    c.bandQ[5] = 1.0f;

    // Each band adds its own bell: at 1 kHz band 5 gives -4/6 of the +6 dB bell's one-octave
    // value, about -1.0 dB, so the total is about 5.0 dB.
    EXPECT_NEAR (evaluateCurveDb (1000.0f, c), 6.0f - 4.0f / 6.0f * quarterOctaveBell, 0.005f);
    EXPECT_NEAR (evaluateCurveDb (2000.0f, c), quarterOctaveBell - 4.0f, 0.005f);
}

//==============================================================================
std::vector<float CurveParams::*> scalarFields()
{
    // The four plain float members; with the three band arrays of 8 below they make the 28 values
    // the change test walks.
    return { &CurveParams::lowcut, &CurveParams::highcut, &CurveParams::tilt, &CurveParams::earWeight };
}

std::vector<std::array<float, 8> CurveParams::*> bandFields()
{
    return { &CurveParams::bandFreq, &CurveParams::bandGain, &CurveParams::bandQ };
}

// Calls change with a reference to each of the 28 values of b.
void forEachValue (CurveParams& b, const std::function<void (float&, const std::string&)>& change)
{
    // Scalar values first, then each band array slot by slot, with a label for the failure trace.
    for (auto field : scalarFields())
        change (b.*field, "scalar");

    for (auto field : bandFields())
        for (size_t i = 0; i < 8; ++i)
            change ((b.*field)[i], "band value " + std::to_string (i));
}

TEST (CurveParamsDiffer, SameRecordsDoNot)
{
    // Two default records must not count as different.
    EXPECT_FALSE (curveParamsDiffer (CurveParams {}, CurveParams {}));
}

TEST (CurveParamsDiffer, EachValueCountsFromOneMillionthAndNaNAlways)
{
    CurveParams base;
    // Every value starts at 0, so the thresholds below are absolute distances from 0.
    forEachValue (base, [] (float& v, const std::string&) { v = 0.0f; });

    CurveParams changed = base;
    int count = 0;
    // One value is changed at a time and restored to 0 before the next, so any difference seen
    // comes from that value alone.
    forEachValue (changed, [&] (float& v, const std::string& what)
    {
        SCOPED_TRACE (what);
        ++count;
        // Half a millionth must be ignored, one millionth must count in either order of arguments,
        // and a NaN makes a record differ even from itself.
        v = 0.5e-6f;
        EXPECT_FALSE (curveParamsDiffer (base, changed));
        v = 1.0e-6f;
        EXPECT_TRUE (curveParamsDiffer (base, changed));
        EXPECT_TRUE (curveParamsDiffer (changed, base));
        v = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE (curveParamsDiffer (changed, changed));
        v = 0.0f;
    });
    // Shows that forEachValue reached all 28 values.
    EXPECT_EQ (count, 28);
}

//==============================================================================
// A value in dB expected at a frequency.
struct AtFrequency
{
    float hz;
    float db;
};

void PrintTo (const AtFrequency& c, std::ostream* os) { *os << c.hz << " Hz"; }

class EarWeight : public ::testing::TestWithParam<AtFrequency> {};

TEST_P (EarWeight, FollowsThe80PhonContour)
{
    // Tolerance 0.01 dB.
    EXPECT_NEAR (perceptualWeightDb (GetParam().hz), GetParam().db, 0.01f);
}

const float weightAt3150 = 2.937f;

// 0 dB at 1 kHz. A -3 dB floor holds at and below 100 Hz, and there is no floor above 1 kHz, so
// 1500 Hz shows -3.4 dB. From 3150 Hz the weight fades to 0 at 8909 Hz, 1.5 octaves up, with half
// its value at 3150 x 2^0.75 = 5298 Hz. It stays at 0 up to 14 kHz and then falls 4 dB per octave,
// -2.06 dB at 20 kHz.
INSTANTIATE_TEST_SUITE_P (Frequencies, EarWeight, ::testing::Values (
    AtFrequency { 1000.0f, 0.0f },
    AtFrequency { 20.0f, -3.0f },   // bass floor
    AtFrequency { 50.0f, -3.0f },
    AtFrequency { 100.0f, -3.0f },
    AtFrequency { 500.0f, -0.851f },
    AtFrequency { 1500.0f, -3.400f }, // the contour's own dip, no floor above 1 kHz
    AtFrequency { 3150.0f, weightAt3150 },
    AtFrequency { 3150.0f * 1.6817928f, 0.5f * weightAt3150 }, // halfway through the fade
    AtFrequency { 8909.0f, 0.0f },
    AtFrequency { 12000.0f, 0.0f },
    AtFrequency { 14000.0f, 0.0f },
    AtFrequency { 20000.0f, -4.0f * std::log2 (20000.0f / 14000.0f) }));

// ISO 226:2003 Annex B, the 80-phon contour at the 29 table frequencies (dB SPL,
// to 0.1 dB): one value for every row of the parameter tables.
class EqualLoudness : public ::testing::TestWithParam<AtFrequency> {};

TEST_P (EqualLoudness, MatchesThePublished80PhonContour)
{
    // Each of the 29 values, which are rounded to 0.1 dB, must be met within 0.06 dB.
    EXPECT_NEAR (equalLoudnessSpl (80.0f, GetParam().hz), GetParam().db, 0.06f);
}

INSTANTIATE_TEST_SUITE_P (TableRows, EqualLoudness, ::testing::Values (
    AtFrequency { 20.0f, 119.0f }, AtFrequency { 25.0f, 114.2f }, AtFrequency { 31.5f, 109.7f },
    AtFrequency { 40.0f, 105.3f }, AtFrequency { 50.0f, 101.7f }, AtFrequency { 63.0f, 98.4f },
    AtFrequency { 80.0f, 95.2f }, AtFrequency { 100.0f, 92.5f }, AtFrequency { 125.0f, 90.1f },
    AtFrequency { 160.0f, 87.8f }, AtFrequency { 200.0f, 85.9f }, AtFrequency { 250.0f, 84.3f },
    AtFrequency { 315.0f, 82.9f }, AtFrequency { 400.0f, 81.7f }, AtFrequency { 500.0f, 80.9f },
    AtFrequency { 630.0f, 80.2f }, AtFrequency { 800.0f, 79.7f }, AtFrequency { 1000.0f, 80.0f },
    AtFrequency { 1250.0f, 82.5f }, AtFrequency { 1600.0f, 83.7f }, AtFrequency { 2000.0f, 80.6f },
    AtFrequency { 2500.0f, 77.9f }, AtFrequency { 3150.0f, 77.1f }, AtFrequency { 4000.0f, 78.3f },
    AtFrequency { 5000.0f, 81.6f }, AtFrequency { 6300.0f, 86.8f }, AtFrequency { 8000.0f, 91.4f },
    AtFrequency { 10000.0f, 91.7f }, AtFrequency { 12500.0f, 85.4f }));

TEST (EqualLoudness, HoldsItsEndValuesOutsideTheTable)
{
    // Below 20 Hz and above 12.5 kHz, the table's first and last rows, the contour must return the
    // end value exactly.
    EXPECT_EQ (equalLoudnessSpl (80.0f, 10.0f), equalLoudnessSpl (80.0f, 20.0f));
    EXPECT_EQ (equalLoudnessSpl (80.0f, 16000.0f), equalLoudnessSpl (80.0f, 12500.0f));
}
}
