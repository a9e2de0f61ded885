#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qz
{

// A rotary control for one parameter: its name above, the dial, and its value
// text below, which a double-click opens for typing. Double-click or alt-click
// on the dial returns it to the parameter's default.
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
          const juce::String& displayName, const juce::String& helpText, bool bipolar);
    ~Knob() override;

    void resized() override;

    void setFontHeights (float nameHeight, float valueHeight);
    void updateValueText();

private:
    void applyTypedValue();

    juce::Slider slider;
    juce::Label nameLabel;
    juce::Label valueLabel;
    // Declared last so it detaches from the slider before the slider goes.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    float nameFontHeight = 18.0f;
    float valueFontHeight = 18.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace qz
