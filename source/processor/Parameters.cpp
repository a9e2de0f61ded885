/*
 * Builds the plugin's parameter layout and the text conversions that its parameters display and
 * parse. Small factory helpers wrap JUCE's float, choice and bool parameters. Each float parameter
 * gets a unit label, a display function and a text parser: most float parameters use one that
 * turns "nan" into the default, while frequency parameters use a log range and a parser that
 * honours a k. createParameterLayout adds parameters in a fixed order that interleaves the band
 * groups with the global controls, and the text functions are also exported through the header.
 */
#include "Parameters.h"

#include <cmath>
#include <limits>

namespace ParamIDs
{
// These IDs are the keys of the value tree state, so a saved session finds each value under its
// ID. Renaming one loses that value on reload.
const juce::String depth { "depth" }, sharpness { "sharpness" }, selectivity { "selectivity" }, range { "range" },
    focus { "focus" }, density { "density" }, perceptual { "perceptual" }, transient { "transient" },
    attack { "attack" }, release { "release" }, mix { "mix" }, output { "output" }, tilt { "tilt" },
    lowcut { "lowcut" }, highcut { "highcut" }, stereo { "stereo" }, quality { "quality" },
    sidechain { "sidechain" }, delta { "delta" }, bypass { "bypass" }, squeal { "squeal" }, protect { "protect" };
// Entry i belongs to band i + 1. The band helper and the processor both index these four arrays
// with the same i, from 0 to 7.
const std::array<juce::String, 8> bandFreq { "b1freq", "b2freq", "b3freq", "b4freq", "b5freq", "b6freq", "b7freq", "b8freq" };
const std::array<juce::String, 8> bandGain { "b1gain", "b2gain", "b3gain", "b4gain", "b5gain", "b6gain", "b7gain", "b8gain" };
const std::array<juce::String, 8> bandQ { "b1q", "b2q", "b3q", "b4q", "b5q", "b6q", "b7q", "b8q" };
const std::array<juce::String, 8> bandMode { "b1mode", "b2mode", "b3mode", "b4mode", "b5mode", "b6mode", "b7mode", "b8mode" };
}

// Stored choice values are indices into these lists. The processor treats only index 1 ("On") as a
// band that adds gain, and reads quality as an integer index, so reordering an entry changes what
// saved values mean.
const juce::StringArray bandModeChoices { "Off", "On", "Bypassed" };
const juce::StringArray qualityChoices { "Low latency", "Standard", "High", "Ultra", "Ultra low latency" };
const juce::StringArray stereoChoices { "Linked", "Unlinked", "Mid/Side" };

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using ValueToText = juce::String (*) (float, int);
using TextToValue = std::function<float (const juce::String&)>;

// Only NaN is replaced; infinities and every finite value pass through unchanged.
float numberOr (float value, float fallback)
{
    return std::isnan (value) ? fallback : value;
}

// JUCE's own reading (the number at the start of the text), except that "nan"
// gives the default instead of reaching the parameter, the audio and the saved
// state, and an infinity ("inf" or a number too long for a float) reads as the
// largest float of its sign, which the parameter clamps to its range's end.
TextToValue numberOrDefault (float defaultValue)
{
    // NaN passes through saturateInfinity untouched, because isinf is false for it, so numberOr
    // still sees it and returns the default. The default is captured by value, so each parameter
    // keeps its own.
    return [defaultValue] (const juce::String& text) { return numberOr (saturateInfinity (text.getFloatValue()), defaultValue); };
}

// Every float parameter is made here with parameter version 1. The plain function pointer for
// display becomes the attribute's string function.
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id, const juce::String& name,
                                                               juce::NormalisableRange<float> range, float defaultValue,
                                                               ValueToText valueToText, const juce::String& label,
                                                               TextToValue textToValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withLabel (label)
                                                            .withStringFromValueFunction (valueToText)
                                                            .withValueFromStringFunction (std::move (textToValue)));
}

std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const juce::String& id, const juce::String& name, float defaultValue)
{
    // Percent values move in 0.1 steps but display rounded to whole numbers, so 37.4 shows "37 %".
    return makeFloatParameter (id, name, { 0.0f, 100.0f, 0.1f }, defaultValue, percentToText, "%", numberOrDefault (defaultValue));
}

std::unique_ptr<juce::AudioParameterFloat> makeNumberParameter (const juce::String& id, const juce::String& name,
                                                                juce::NormalisableRange<float> range, float defaultValue,
                                                                ValueToText valueToText, const juce::String& label)
{
    return makeFloatParameter (id, name, range, defaultValue, valueToText, label, numberOrDefault (defaultValue));
}

std::unique_ptr<juce::AudioParameterFloat> makeFrequencyParameter (const juce::String& id, const juce::String& name,
                                                                   float start, float end, float defaultValue, ValueToText valueToText)
{
    // Frequency text cannot yield NaN, because the parser keeps only digits and points. Text with
    // no digits reads as 0, which lies below every frequency range here, so no default fallback is
    // used.
    return makeFloatParameter (id, name, makeLogRange (start, end), defaultValue, valueToText, "Hz", parseFrequencyText);
}

// i is zero-based and the names count from 1, so i = 2 gives "Band 3 freq" with a default of 300
// Hz. The Q parameter gets no label because qToText already writes "Q ".
void addBandParameters (Layout& layout, int i)
{
    const auto prefix = "Band " + juce::String (i + 1) + " ";
    layout.add (makeFrequencyParameter (ParamIDs::bandFreq[(size_t) i], prefix + "freq", 20.0f, 20000.0f,
                                        defaultBandFrequencies[(size_t) i], frequencyToText),
                makeNumberParameter (ParamIDs::bandGain[(size_t) i], prefix + "sensitivity", { -12.0f, 12.0f, 0.1f }, 0.0f,
                                     signedDecibelsToText, "dB"),
                makeNumberParameter (ParamIDs::bandQ[(size_t) i], prefix + "Q", makeLogRange (0.25f, 6.0f), 1.0f, qToText, {}));
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id, const juce::String& name,
                                                                 const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> makeSwitchParameter (const juce::String& id, const juce::String& name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, false);
}

// The sign appears only above 0.04, so 0.03 shows "0.0" rather than "+0.0", and 0.2 shows "+0.2".
// Negative values bring their own minus.
juce::String withPlusSign (float value, int decimals)
{
    return (value > 0.04f ? "+" : "") + juce::String (value, decimals);
}
}

// The order of the add calls is the order hosts list parameters in. The groups add up to 54:
// fifteen globals, three bands of three, five choices and switches, five more bands, two percents
// and eight band states.
Layout createParameterLayout()
{
    Layout layout;
    layout.add (makePercentParameter (ParamIDs::depth, "Depth", 50.0f),
                makePercentParameter (ParamIDs::sharpness, "Sharpness", 50.0f),
                makePercentParameter (ParamIDs::selectivity, "Selectivity", 50.0f),
                makeNumberParameter (ParamIDs::range, "Range", { 0.0f, 36.0f, 0.1f }, 12.0f, decibelsToText, "dB"),
                makePercentParameter (ParamIDs::focus, "Focus", 0.0f),
                makePercentParameter (ParamIDs::density, "Density", 0.0f),
                makePercentParameter (ParamIDs::perceptual, "Ear weight", 0.0f),
                makePercentParameter (ParamIDs::transient, "Transients", 35.0f),
                makeNumberParameter (ParamIDs::attack, "Attack", makeLogRange (0.5f, 200.0f), 6.0f, millisecondsToText, "ms"),
                makeNumberParameter (ParamIDs::release, "Release", makeLogRange (5.0f, 1000.0f), 110.0f, millisecondsToText, "ms"),
                makePercentParameter (ParamIDs::mix, "Mix", 100.0f),
                makeNumberParameter (ParamIDs::output, "Output", { -24.0f, 24.0f, 0.1f }, 0.0f, signedDecibelsToText, "dB"),
                makeNumberParameter (ParamIDs::tilt, "Tilt", { -3.0f, 3.0f, 0.01f }, 0.0f, slopeToText, "dB/oct"),
                makeFrequencyParameter (ParamIDs::lowcut, "Low cut", 20.0f, 2000.0f, 20.0f, lowCutToText),
                makeFrequencyParameter (ParamIDs::highcut, "High cut", 1000.0f, 22000.0f, 22000.0f, highCutToText));

    // Bands 1 to 3 come before the stereo, quality and switch group, and bands 4 to 8 come after
    // it. Keep this split when adding parameters, or the host order shifts.
    for (int i = 0; i < 3; ++i)
        addBandParameters (layout, i);

    layout.add (makeChoiceParameter (ParamIDs::stereo, "Stereo", stereoChoices, 0),
                makeChoiceParameter (ParamIDs::quality, "Quality", qualityChoices, 2),
                makeSwitchParameter (ParamIDs::sidechain, "Sidechain"),
                makeSwitchParameter (ParamIDs::delta, "Delta"),
                makeSwitchParameter (ParamIDs::bypass, "Bypass"));

    for (int i = 3; i < 8; ++i)
        addBandParameters (layout, i);

    // Squeal and Protect notes follow every band's frequency, sensitivity and Q.
    layout.add (makePercentParameter (ParamIDs::squeal, "Squeal", 0.0f),
                makePercentParameter (ParamIDs::protect, "Protect notes", 60.0f));

    // Every band state defaults to index 0 ("Off"), so a fresh instance applies no band gain until
    // a band is switched on.
    for (int i = 0; i < 8; ++i)
        layout.add (makeChoiceParameter (ParamIDs::bandMode[(size_t) i], "Band " + juce::String (i + 1) + " state", bandModeChoices, 0));

    return layout;
}

juce::NormalisableRange<float> makeLogRange (float start, float end)
{
    // Computed in double so that a saved value converts to the same float when
    // it is restored; in single precision some values moved by one step per reload.
    return { start, end,
             [] (float s, float e, float normalised) { return (float) (s * std::pow ((double) e / s, (double) normalised)); },
             [] (float s, float e, float value) { return (float) (std::log ((double) value / s) / std::log ((double) e / s)); } };
}

juce::String percentToText (float value, int)
{
    return juce::String (juce::roundToInt (value)) + " %";
}

juce::String decibelsToText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

juce::String signedDecibelsToText (float value, int)
{
    return withPlusSign (value, 1) + " dB";
}

juce::String slopeToText (float value, int)
{
    return withPlusSign (value, 1) + " dB/oct";
}

// Below 10 ms one decimal is shown, so the 6 ms default reads "6.0 ms". From 10 ms up the value is
// rounded, so 110 reads "110 ms".
juce::String millisecondsToText (float value, int)
{
    return (value < 10.0f ? juce::String (value, 1) : juce::String (juce::roundToInt (value))) + " ms";
}

juce::String qToText (float value, int)
{
    return "Q " + juce::String (value, 2);
}

// From 1 to 10 kHz two decimals are shown ("2.50 kHz"), from 10 kHz one ("10.0 kHz"), and below 1
// kHz whole hertz ("60 Hz").
juce::String frequencyToText (float hz, int)
{
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";

    return juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String lowCutToText (float hz, int)
{
    // The low cut's bottom end and default, 20 Hz, reads "Off". The 0.5 Hz margin lets a value
    // restored just above 20 still read "Off".
    return hz <= 20.5f ? "Off" : frequencyToText (hz);
}

juce::String highCutToText (float hz, int)
{
    // Anything from 21900 Hz up, including the 22000 Hz default, reads "Off".
    return hz >= 21900.0f ? "Off" : frequencyToText (hz);
}

float saturateInfinity (float value)
{
    // NaN is not infinite, so it passes through for the caller to handle.
    return std::isinf (value) ? std::copysign (std::numeric_limits<float>::max(), value) : value;
}

// Every non-digit is dropped before reading, so a minus sign is ignored ("-50" reads 50). Any k or
// K multiplies by 1000, so "2.5 kHz" gives 2500.
float parseFrequencyText (const juce::String& text)
{
    const float number = saturateInfinity (text.retainCharacters ("0123456789.").getFloatValue());
    // The second saturation catches a finite number that overflows when multiplied by 1000, such
    // as 1e36.
    return saturateInfinity (text.containsAnyOf ("kK") ? number * 1000.0f : number);
}
