/*
 * Checks the parameter list as a host sees it: order, ids, names, kinds, units, ranges and
 * defaults. It also checks that log-skewed ranges put the geometric mean at the middle, and how
 * the value-to-text functions round and switch units. The text-to-value path is tested with
 * hostile input such as nan, inf, empty strings and digit runs far beyond the float range, always
 * ending at a finite value inside the range. parseFrequencyText is tested on its own at the end.
 */
#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Compared with the JUCE class that kindOf finds for each parameter.
enum class Kind { number, choice, onOff };

struct ExpectedParameter
{
    juce::String id, name;
    Kind kind;
    float start, end, interval, defaultValue;
    juce::String label;
};

// Rows are in host order: fifteen global rows, bands 1 to 3, five switches, bands 4 to 8, squeal
// and protect, then the eight band states. That is 15 + 9 + 5 + 15 + 2 + 8 = 54.
std::vector<ExpectedParameter> expectedHostOrder()
{
    auto percent = [] (const char* id, const char* name, float defaultValue)
    {
        return ExpectedParameter { id, name, Kind::number, 0.0f, 100.0f, 0.1f, defaultValue, "%" };
    };
    auto addBand = [] (std::vector<ExpectedParameter>& rows, int n)
    {
        const auto band = juce::String (n);
        // Frequency and Q have interval 0, so they are continuous. The default frequency comes
        // from defaultBandFrequencies at index n - 1.
        rows.push_back ({ "b" + band + "freq", "Band " + band + " freq", Kind::number, 20.0f, 20000.0f, 0.0f,
                          defaultBandFrequencies[(size_t) n - 1], "Hz" });
        rows.push_back ({ "b" + band + "gain", "Band " + band + " sensitivity", Kind::number, -12.0f, 12.0f, 0.1f, 0.0f, "dB" });
        rows.push_back ({ "b" + band + "q", "Band " + band + " Q", Kind::number, 0.25f, 6.0f, 0.0f, 1.0f, {} });
    };

    std::vector<ExpectedParameter> rows {
        percent ("depth", "Depth", 50.0f),
        percent ("sharpness", "Sharpness", 50.0f),
        percent ("selectivity", "Selectivity", 50.0f),
        { "range", "Range", Kind::number, 0.0f, 36.0f, 0.1f, 12.0f, "dB" },
        percent ("focus", "Focus", 0.0f),
        percent ("density", "Density", 0.0f),
        percent ("perceptual", "Ear weight", 0.0f),
        percent ("transient", "Transients", 35.0f),
        { "attack", "Attack", Kind::number, 0.5f, 200.0f, 0.0f, 6.0f, "ms" },
        { "release", "Release", Kind::number, 5.0f, 1000.0f, 0.0f, 110.0f, "ms" },
        percent ("mix", "Mix", 100.0f),
        { "output", "Output", Kind::number, -24.0f, 24.0f, 0.1f, 0.0f, "dB" },
        { "tilt", "Tilt", Kind::number, -3.0f, 3.0f, 0.01f, 0.0f, "dB/oct" },
        { "lowcut", "Low cut", Kind::number, 20.0f, 2000.0f, 0.0f, 20.0f, "Hz" },
        { "highcut", "High cut", Kind::number, 1000.0f, 22000.0f, 0.0f, 22000.0f, "Hz" },
    };
    for (int n = 1; n <= 3; ++n)
        addBand (rows, n);
    rows.push_back ({ "stereo", "Stereo", Kind::choice, 0.0f, 2.0f, 1.0f, 0.0f, {} });
    rows.push_back ({ "quality", "Quality", Kind::choice, 0.0f, 4.0f, 1.0f, 2.0f, {} });
    rows.push_back ({ "sidechain", "Sidechain", Kind::onOff, 0.0f, 1.0f, 1.0f, 0.0f, {} });
    rows.push_back ({ "delta", "Delta", Kind::onOff, 0.0f, 1.0f, 1.0f, 0.0f, {} });
    rows.push_back ({ "bypass", "Bypass", Kind::onOff, 0.0f, 1.0f, 1.0f, 0.0f, {} });
    for (int n = 4; n <= 8; ++n)
        addBand (rows, n);
    rows.push_back (percent ("squeal", "Squeal", 0.0f));
    rows.push_back (percent ("protect", "Protect notes", 60.0f));
    for (int n = 1; n <= 8; ++n)
        rows.push_back ({ "b" + juce::String (n) + "mode", "Band " + juce::String (n) + " state", Kind::choice, 0.0f, 2.0f, 1.0f, 0.0f, {} });
    return rows;
}

// Choice is tested first. Anything neither choice nor bool counts as a number, so this does not
// tell float parameters from int parameters.
Kind kindOf (juce::AudioProcessorParameter* parameter)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
        return Kind::choice;
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        return Kind::onOff;
    return Kind::number;
}

class ParametersTest : public ::testing::Test
{
protected:
    // Looks up the id in parameterState and records a failure naming it when the lookup gives
    // null.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* found = processor.parameterState.getParameter (id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    QZSpectralProcessor processor;
};

TEST_F (ParametersTest, HostSeesTheParametersInOrderWithTheirRangesAndDefaults)
{
    const auto expected = expectedHostOrder();
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), (int) expected.size());
    // The table's own size is asserted too, so a row added or dropped here cannot silently match a
    // changed processor.
    ASSERT_EQ (expected.size(), 54u);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& row = expected[i];
        auto* actual = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (actual, nullptr) << i;
        SCOPED_TRACE (row.id);
        EXPECT_EQ (actual->getParameterID(), row.id) << "position " << i + 1;
        EXPECT_EQ (actual->getVersionHint(), 1);
        EXPECT_EQ (actual->getName (100), row.name);
        EXPECT_EQ (kindOf (actual), row.kind);
        EXPECT_EQ (actual->getLabel(), row.label);
        EXPECT_TRUE (actual->isAutomatable());
        const auto& range = actual->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // Defaults are compared in plain units with a relative tolerance: a default of 22000
        // allows 2.2, and defaults below 1 allow 1e-4.
        EXPECT_NEAR (actual->convertFrom0to1 (actual->getDefaultValue()), row.defaultValue, 1.0e-4f * std::max (1.0f, row.defaultValue));
    }

    // The host's bypass must be the very same parameter object as "bypass".
    EXPECT_EQ (processor.getBypassParameter(), processor.parameterState.getParameter ("bypass"));
}

TEST_F (ParametersTest, LogRangesPutTheGeometricMiddleAtHalfway)
{
    // Each middle is sqrt(start * end). Attack sqrt(0.5 * 200) = 10, low cut sqrt(20 * 2000) =
    // 200, band frequency sqrt(20 * 20000) ≈ 632.456, Q sqrt(0.25 * 6) = sqrt(1.5).
    const std::pair<const char*, float> cases[] { { "attack", 10.0f }, { "release", std::sqrt (5000.0f) },
                                                  { "lowcut", 200.0f }, { "highcut", std::sqrt (22.0e6f) },
                                                  { "b1freq", 632.456f }, { "b1q", std::sqrt (1.5f) } };
    for (const auto& [id, middle] : cases)
        EXPECT_NEAR (parameter (id).convertFrom0to1 (0.5f), middle, middle * 1.0e-4f) << id;
}

struct TextCase
{
    const char* id;
    float plainValue;
    const char* text;
};

TEST_F (ParametersTest, HostShowsEachKindsValueText)
{
    const TextCase cases[] {
        { "depth", 50.0f, "50 %" },
        { "range", 12.0f, "12.0 dB" },
        { "output", 3.0f, "+3.0 dB" },
        { "output", -12.0f, "-12.0 dB" },
        { "b2gain", 0.0f, "0.0 dB" },
        { "tilt", 1.5f, "+1.5 dB/oct" },
        { "attack", 6.0f, "6.0 ms" },
        { "release", 110.0f, "110 ms" },
        { "b1q", 1.0f, "Q 1.00" },
        { "b1freq", 60.0f, "60 Hz" },
        { "b5freq", 1200.0f, "1.20 kHz" },
        { "b8freq", 12000.0f, "12.0 kHz" },
        { "lowcut", 20.0f, "Off" },
        { "lowcut", 200.0f, "200 Hz" },
        { "highcut", 22000.0f, "Off" },
        { "highcut", 5000.0f, "5.00 kHz" },
        { "stereo", 2.0f, "Mid/Side" },
        { "quality", 2.0f, "High" },
        { "quality", 4.0f, "Ultra low latency" },
        { "bypass", 0.0f, "Off" },
        { "sidechain", 1.0f, "On" },
        { "b1mode", 2.0f, "Bypassed" },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        // The plain value goes through convertTo0to1 first, so each case also exercises the range
        // conversion. The maximum length passed is 0.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plainValue), 0), c.text) << c.id << " at " << c.plainValue;
    }
}

// Thresholds follow from the cases. Below 1000 Hz the value rounds to whole Hz, so 999.6 shows
// "1000 Hz". kHz uses two decimals until 10000 (9999 shows "10.00 kHz"). Percent halves go to the
// even neighbour (1.5 and 2.5 both give "2 %"). Milliseconds use one decimal below 10, decided on
// the unrounded value (9.96 gives "10.0 ms"). Signed formats add "+" only when the shown value is
// nonzero, while the slope keeps "-0.0".
TEST (ValueTexts, RoundAndSwitchAtTheirThresholds)
{
    using Format = juce::String (*) (float, int);
    const std::tuple<Format, float, const char*> cases[] {
        { frequencyToText, 999.4f, "999 Hz" },
        { frequencyToText, 999.6f, "1000 Hz" },
        { frequencyToText, 1000.0f, "1.00 kHz" },
        { frequencyToText, 9999.0f, "10.00 kHz" },
        { frequencyToText, 10000.0f, "10.0 kHz" },
        { frequencyToText, 22000.0f, "22.0 kHz" },
        { lowCutToText, 20.5f, "Off" },
        { lowCutToText, 20.6f, "21 Hz" },
        { highCutToText, 21900.0f, "Off" },
        { highCutToText, 21899.0f, "21.9 kHz" },
        { percentToText, 0.5f, "0 %" },
        { percentToText, 1.5f, "2 %" },
        { percentToText, 2.5f, "2 %" },
        { percentToText, 99.95f, "100 %" },
        { millisecondsToText, 9.96f, "10.0 ms" },
        { millisecondsToText, 10.0f, "10 ms" },
        { millisecondsToText, 0.5f, "0.5 ms" },
        { signedDecibelsToText, 0.04f, "0.0 dB" },
        { signedDecibelsToText, 0.1f, "+0.1 dB" },
        { decibelsToText, 0.04f, "0.0 dB" },
        { slopeToText, 0.05f, "+0.1 dB/oct" },
        { slopeToText, -0.01f, "-0.0 dB/oct" },
        { qToText, 0.25f, "Q 0.25" },
        { qToText, 6.0f, "Q 6.00" },
    };
    for (const auto& [format, value, text] : cases)
        EXPECT_EQ (format (value, 0), text) << value;
}

struct TypedCase
{
    const char* id;
    juce::String typed;
    float plainValue;
};

// 10^40, beyond the largest float (about 3.4 × 10^38).
const juce::String fortyDigits = "1" + juce::String::repeatedString ("0", 40);

// What a host's text entry does: text to normalised value, then set it.
TEST_F (ParametersTest, TypedTextReachesTheParameterAsAFiniteValueInRange)
{
    // The cases show nan falling back to the default ("depth" gives 50), unreadable text giving
    // the range start, and inf or out-of-range numbers clamping to an end. Values snap to the
    // interval ("12.34 dB" gives 12.3), and a frequency's sign is dropped ("-5" is read as 5 and
    // clamps to 20).
    const TypedCase cases[] {
        { "depth", "25", 25.0f },
        { "depth", "25.04 %", 25.0f },
        { "depth", "abc", 0.0f },
        { "depth", "nan", 50.0f },
        { "mix", "inf", 100.0f },
        { "mix", "-inf", 0.0f },
        { "protect", "1e39", 100.0f },
        { "range", "12.34 dB", 12.3f },
        { "range", "100", 36.0f },
        { "output", "+3.0 dB", 3.0f },
        { "output", "-" + fortyDigits, -24.0f },
        { "tilt", "NaN", 0.0f },
        { "attack", "0", 0.5f },
        { "attack", "nan", 6.0f },
        { "release", fortyDigits, 1000.0f },
        { "b1q", "nan", 1.0f },
        { "b2freq", "1.5 kHz", 1500.0f },
        { "b2freq", "2K", 2000.0f },
        { "b2freq", "250 Hz", 250.0f },
        { "b2freq", "-5", 20.0f },
        { "b2freq", "", 20.0f },
        { "b2freq", "99999", 20000.0f },
        { "b2freq", fortyDigits, 20000.0f },
        { "b2freq", fortyDigits + " kHz", 20000.0f },
        { "lowcut", "Off", 20.0f },
        { "highcut", "Off", 1000.0f },
        { "highcut", "nan", 1000.0f },
        { "highcut", fortyDigits, 22000.0f },
        { "stereo", "Mid/Side", 2.0f },
        { "quality", "Standard", 1.0f },
        { "bypass", "On", 1.0f },
    };
    for (const auto& c : cases)
    {
        // Only the first 12 characters go into the trace, which keeps it short for the long digit
        // strings.
        SCOPED_TRACE (juce::String (c.id) + " <- \"" + c.typed.substring (0, 12) + "\"");
        auto& p = parameter (c.id);
        p.setValueNotifyingHost (0.3f); // so that a fall-back to the default shows

        const float normalised = p.getValueForText (c.typed);
        ASSERT_TRUE (std::isfinite (normalised));
        EXPECT_GE (normalised, 0.0f);
        EXPECT_LE (normalised, 1.0f);

        p.setValueNotifyingHost (normalised);
        // The tolerance is relative: 1e-4 of the expected value, and at least 1e-4.
        const float tolerance = 1.0e-4f * std::max (1.0f, c.plainValue);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), c.plainValue, tolerance);
        // The raw value that parameterState holds must agree with the parameter's own value.
        EXPECT_NEAR (processor.parameterState.getRawParameterValue (c.id)->load(), c.plainValue, tolerance);
    }
}

// JUCE reads long runs of digits as infinity, except on Linux beyond a
// thousand digits, where it reads a wrong finite number; typed into any
// parameter, they set the range's end on every platform.
TEST_F (ParametersTest, DigitsFarBeyondTheRangeSetItsEnd)
{
    // 40 and 400 digits lie below the thousand-digit point, 2000 and 100000 beyond it.
    for (const int length : { 40, 400, 2000, 100000 })
    {
        const auto digits = juce::String::repeatedString ("9", length);
        for (const char* id : { "depth", "output", "tilt", "release", "b1gain", "b1q", "b2freq", "lowcut", "highcut" })
        {
            SCOPED_TRACE (juce::String (id) + ", " + juce::String (length) + " digits");
            auto& p = parameter (id);
            EXPECT_EQ (p.getValueForText (digits), 1.0f);
            EXPECT_EQ (p.getValueForText (digits + " k"), 1.0f);
        }
        // Only ranges that reach below zero are given negative digit runs, which must land at the
        // start, 0.0.
        for (const char* id : { "output", "tilt", "b1gain" })
            EXPECT_EQ (parameter (id).getValueForText ("-" + digits), 0.0f) << id << ", " << length << " digits";
    }
}

TEST (ParseFrequencyText, ReadsDigitsPointsAndKilo)
{
    // A leading minus is ignored ("-5" gives 5), text without digits gives 0, and "k" or "K"
    // multiplies by 1000 ("0.02 k" gives 20).
    const std::pair<juce::String, float> cases[] {
        { "1.5 kHz", 1500.0f }, { "2K", 2000.0f }, { "250 Hz", 250.0f }, { "-5", 5.0f },
        { "", 0.0f }, { "garbage", 0.0f }, { "nan", 0.0f }, { "inf", 0.0f }, { "Off", 0.0f },
        { "99999 Hz", 99999.0f }, { "0.02 k", 20.0f },
    };
    for (const auto& [text, hz] : cases)
        EXPECT_FLOAT_EQ (parseFrequencyText (text), hz) << text;

    // Beyond the float range: the largest float, which a range clamps to its end.
    EXPECT_EQ (parseFrequencyText (fortyDigits), std::numeric_limits<float>::max());
    // 10^36 Hz is still a float, but 10^36 times 1000 = 10^39 is not, so the result saturates at
    // the largest float.
    EXPECT_EQ (parseFrequencyText ("1" + juce::String::repeatedString ("0", 36) + " k"), std::numeric_limits<float>::max());
}
}
