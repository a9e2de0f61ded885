/*
 * Checks that qz::parseFrequencyOrNote turns typed text into a frequency in hertz. Accepted forms
 * are a plain number with an optional k, Hz or kHz unit, or a note name with a sharp or flat and
 * an octave. Anything else gives -1. A parameterised suite runs every row of one table through the
 * parser, and a second test feeds it digit strings up to 100000 characters long.
 */
#include "SpectrumDisplay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct TypedFrequency
{
    const char* text;
    float hz; // -1: not a frequency
};

// Google Test prints the parameter through this when a row fails, so the report names the row by
// its text.
void PrintTo (const TypedFrequency& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ParseFrequencyOrNoteTest : public testing::TestWithParam<TypedFrequency> {};

TEST_P (ParseFrequencyOrNoteTest, ReadsNumbersUnitsAndNotes)
{
    const auto& c = GetParam();
    const float hz = qz::parseFrequencyOrNote (juce::String::fromUTF8 (c.text));

    // A negative expected value means the text must be rejected with exactly -1. Otherwise the
    // tolerance is relative, 1e-4 of the expected value: for "A4" that is 440 ± 0.044 Hz, and for
    // "0.001" it is ± 1e-7 Hz.
    if (c.hz < 0.0f)
        EXPECT_EQ (hz, -1.0f);
    else
        EXPECT_NEAR (hz, c.hz, c.hz * 1.0e-4f);
}

// The rows are grouped as numbers with units, notes, and rejected texts. "800\xc2\xa0Hz" puts a
// UTF-8 no-break space between number and unit, and that row must be rejected.
INSTANTIATE_TEST_SUITE_P (Texts, ParseFrequencyOrNoteTest, testing::Values (
    // numbers with and without units
    TypedFrequency { "2.5k", 2500.0f }, TypedFrequency { "800", 800.0f }, TypedFrequency { "800 Hz", 800.0f },
    TypedFrequency { "1.2 kHz", 1200.0f }, TypedFrequency { "1.2KHZ", 1200.0f }, TypedFrequency { "20 000", 20000.0f },
    TypedFrequency { "  440hz\t", 440.0f }, TypedFrequency { ".5k", 500.0f }, TypedFrequency { "33488", 33488.0f },
    TypedFrequency { "0.001", 0.001f },
    // notes: sharps, flats, octaves, lower case, blanks
    TypedFrequency { "A4", 440.0f }, TypedFrequency { "a4", 440.0f }, TypedFrequency { "c4", 261.626f },
    TypedFrequency { "C#2", 69.296f }, TypedFrequency { "Bb3", 233.082f }, TypedFrequency { "b3", 246.942f },
    TypedFrequency { "g #4", 415.305f }, TypedFrequency { "E#4", 349.228f }, TypedFrequency { "Cb4", 246.942f },
    TypedFrequency { "A9", 14080.0f }, TypedFrequency { "C10", 16744.04f }, TypedFrequency { "C11", 33488.07f },
    TypedFrequency { "C-1", 8.1758f }, TypedFrequency { "a-", 27.5f }, TypedFrequency { "A4-2", 440.0f },
    // not frequencies
    TypedFrequency { "", -1.0f }, TypedFrequency { "   ", -1.0f }, TypedFrequency { "0", -1.0f },
    TypedFrequency { "0k", -1.0f }, TypedFrequency { "1e3", -1.0f }, TypedFrequency { "-5", -1.0f },
    TypedFrequency { "abc", -1.0f }, TypedFrequency { "bb", -1.0f }, TypedFrequency { "e", -1.0f },
    TypedFrequency { "H4", -1.0f }, TypedFrequency { "a#", -1.0f }, TypedFrequency { "k", -1.0f },
    TypedFrequency { "hz", -1.0f }, TypedFrequency { ".", -1.0f }, TypedFrequency { "12 kHz!", -1.0f },
    TypedFrequency { "nan", -1.0f }, TypedFrequency { "inf", -1.0f }, TypedFrequency { "800\xc2\xa0Hz", -1.0f },
    TypedFrequency { "A99999999999", -1.0f }, TypedFrequency { "A-99999999999", -1.0f }));

// JUCE reads runs of digits this long as infinity, or on Linux beyond a
// thousand digits as a wrong finite number: either way far above the band
// range, which clamps it.
TEST (ParseFrequencyOrNote, AbsurdlyLongText)
{
    // Each length is tried as a bare number, with " Hz" and with "k". The same length then builds
    // an overlong octave for a note and an overlong fraction.
    for (const int length : { 40, 400, 2000, 100000 })
    {
        SCOPED_TRACE (juce::String (length) + " digits");
        const auto ones = juce::String::repeatedString ("1", length);
        for (const auto& huge : { ones, ones + " Hz", ones + "k" })
        {
            const float hz = qz::parseFrequencyOrNote (huge);
            // Both checks are needed. isfinite fails on an infinity, and the 1e6 bound fails on a
            // wrong small finite result.
            EXPECT_TRUE (std::isfinite (hz) && hz > 1.0e6f) << hz;
        }
        EXPECT_EQ (qz::parseFrequencyOrNote ("a" + ones), -1.0f);    // an octave beyond any range
        EXPECT_EQ (qz::parseFrequencyOrNote ("a-" + ones), -1.0f);
        // Digits after the point only add ever smaller fractions, so any run of ones stays within
        // 1e-5 of 1.111111.
        EXPECT_NEAR (qz::parseFrequencyOrNote ("1." + ones), 1.111111f, 1.0e-5f);
    }
}

} // namespace
