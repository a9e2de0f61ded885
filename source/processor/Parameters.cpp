#include "Parameters.h"

namespace ParamIDs
{
const juce::String depth { "depth" }, sharpness { "sharpness" }, selectivity { "selectivity" }, range { "range" },
    focus { "focus" }, density { "density" }, perceptual { "perceptual" }, transient { "transient" },
    attack { "attack" }, release { "release" }, mix { "mix" }, output { "output" }, tilt { "tilt" },
    lowcut { "lowcut" }, highcut { "highcut" }, stereo { "stereo" }, quality { "quality" },
    sidechain { "sidechain" }, delta { "delta" }, bypass { "bypass" }, squeal { "squeal" }, protect { "protect" };
const std::array<juce::String, 8> bandFreq { "b1freq", "b2freq", "b3freq", "b4freq", "b5freq", "b6freq", "b7freq", "b8freq" };
const std::array<juce::String, 8> bandGain { "b1gain", "b2gain", "b3gain", "b4gain", "b5gain", "b6gain", "b7gain", "b8gain" };
const std::array<juce::String, 8> bandQ { "b1q", "b2q", "b3q", "b4q", "b5q", "b6q", "b7q", "b8q" };
const std::array<juce::String, 8> bandMode { "b1mode", "b2mode", "b3mode", "b4mode", "b5mode", "b6mode", "b7mode", "b8mode" };
}

const juce::StringArray bandModeChoices { "Off", "On", "Bypassed" };
const juce::StringArray qualityChoices { "Low latency", "Standard", "High", "Ultra", "Ultra low latency" };
const juce::StringArray stereoChoices { "Linked", "Unlinked", "Mid/Side" };

// Placeholder layout (quality and bypass only) until the full parameter set lands.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParamIDs::quality, 1 }, "Quality", qualityChoices, 2));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParamIDs::bypass, 1 }, "Bypass", false));
    return layout;
}

juce::String frequencyToText (float hz, int)
{
    return juce::String (hz);
}

float parseFrequencyText (const juce::String& text)
{
    return text.getFloatValue();
}
