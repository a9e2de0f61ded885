/*
 * A rotary dial for one parameter with a name label above and a value label below, bound through a
 * SliderAttachment when the parameter ID exists. Each slider change rewrites the value text from
 * the slider's own formatting. Text typed into the value label is parsed by the slider and applied
 * as one gesture. The owner's font heights decide how the height is split between the labels and
 * the dial.
 */
#include "Knob.h"

#include "LookAndFeel.h"

#include <cmath>

namespace qz
{

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
            const juce::String& displayName, const juce::String& helpText, bool bipolar)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // From seven-thirty clockwise to four-thirty.
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi,
                                2.75f * juce::MathConstants<float>::pi, true);
    // A 240-pixel drag covers the whole range.
    slider.setMouseDragSensitivity (240);
    slider.setTooltip (helpText);
    slider.getProperties().set ("bipolar", bipolar);
    addAndMakeVisible (slider);

    nameLabel.setText (displayName, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setColour (juce::Label::textColourId, Palette::text);
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);

    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setColour (juce::Label::textColourId, Palette::dimText);
    // Editing opens only on double-click, and leaving the field commits the text instead of
    // discarding it.
    valueLabel.setEditable (false, true, false);
    valueLabel.setTooltip ("Double-click to type a value");
    valueLabel.onTextChange = [this] { applyTypedValue(); };
    addAndMakeVisible (valueLabel);

    // Without the parameter there is no attachment and no reset value, and the dial only moves its
    // own slider.
    if (auto* parameter = state.getParameter (parameterID))
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider);
        // The parameter's default is normalised, so it is converted into the slider's real range
        // before it becomes the reset value.
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
    }

    // Set after the attachment; the single call below then shows the starting value.
    slider.onValueChange = [this] { updateValueText(); };
    updateValueText();
}

Knob::~Knob() = default;

// For example, 115 x 176 with both heights at 20: the name and value rows take 20 each, 136
// remain, and the dial is min(136, 115) = 115 square, placed at y 20 + 10 = 30. The fonts are
// drawn at 86% and 80% of the row heights.
void Knob::resized()
{
    if (auto* qzLookAndFeel = findQZLookAndFeel (*this))
    {
        nameLabel.setFont (qzLookAndFeel->getUiFont (nameFontHeight * 0.86f));
        valueLabel.setFont (qzLookAndFeel->getUiFont (valueFontHeight * 0.8f));
    }

    const auto w = getWidth();
    const auto h = getHeight();
    const auto nameH = juce::jmin (h, (int) nameFontHeight);
    const auto valueH = juce::jmin (h - nameH, (int) valueFontHeight);
    const auto rest = h - nameH - valueH;
    const auto s = juce::jmin (rest, w);

    nameLabel.setBounds (0, 0, w, nameH);
    valueLabel.setBounds (0, h - valueH, w, valueH);
    slider.setBounds ((w - s) / 2, nameH + (rest - s) / 2, s, s);
}

void Knob::setFontHeights (float nameHeight, float valueHeight)
{
    nameFontHeight = nameHeight;
    valueFontHeight = valueHeight;
    // Runs the layout at once so new heights take effect without waiting for a resize.
    resized();
}

void Knob::updateValueText()
{
    valueLabel.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
}

void Knob::applyTypedValue()
{
    // Parsing goes through the slider, so the parameter's own text-to-value conversion applies.
    const auto value = slider.getValueFromText (valueLabel.getText());

    // "nan" or "inf" parse as such and would pass the range clamps into the
    // parameter, the host and the saved state.
    if (std::isfinite (value))
    {
        // A typed value is a complete edit: hosts recording touch automation
        // need the gesture around it.
        const juce::Slider::ScopedDragNotification gesture (slider);
        slider.setValue (value, juce::sendNotificationSync);
    }

    // Always rewrites the text, so rejected or clamped input is replaced by the value actually in
    // force.
    updateValueText();
}

} // namespace qz
