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

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

juce::String frequencyToText (float hz, int maximumStringLength = 0);
float parseFrequencyText (const juce::String& text);
