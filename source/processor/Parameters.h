#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace ParamIDs
{
extern const juce::String depth, sharpness, selectivity, range, focus, density, perceptual, transient,
    attack, release, mix, output, tilt, lowcut, highcut, stereo, quality, sidechain, delta, bypass,
    squeal, protect;
extern const std::array<juce::String, 8> bandFreq, bandGain, bandQ, bandMode;
}

extern const juce::StringArray bandModeChoices;
extern const juce::StringArray qualityChoices;
extern const juce::StringArray stereoChoices;

constexpr std::array<float, 8> defaultBandFrequencies { 60.0f, 150.0f, 300.0f, 600.0f, 1200.0f, 2500.0f, 5000.0f, 10000.0f };

// The 54 parameters in the order hosts list them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// A range whose normalised middle is the geometric middle of its ends.
juce::NormalisableRange<float> makeLogRange (float start, float end);

// Value texts; the length argument that hosts pass is ignored.
juce::String percentToText (float value, int maximumStringLength = 0);
juce::String decibelsToText (float value, int maximumStringLength = 0);
juce::String signedDecibelsToText (float value, int maximumStringLength = 0);
juce::String slopeToText (float value, int maximumStringLength = 0);
juce::String millisecondsToText (float value, int maximumStringLength = 0);
juce::String qToText (float value, int maximumStringLength = 0);
juce::String frequencyToText (float hz, int maximumStringLength = 0);
juce::String lowCutToText (float hz, int maximumStringLength = 0);
juce::String highCutToText (float hz, int maximumStringLength = 0);

// Typed numbers: an infinity becomes the largest float of its sign, so that a
// range clamps it to its end like any other number beyond it. JUCE reads a long
// run of digits as infinity, except on Linux beyond a thousand digits, where it
// reads them as a wrong but still huge number: either way such text clamps.
float saturateInfinity (float value);

// Typed frequency text to Hz: the digits and points of the text, times 1000 when
// it holds a k anywhere; never infinite.
float parseFrequencyText (const juce::String& text);
