#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>

namespace qz
{

// The spectrum colour map, red at the low end through to violet at the top.
inline const std::array<std::pair<float, juce::Colour>, 7> spectrumColourStops {{
    { 0.0f,  juce::Colour (0xffe8243c) },
    { 0.17f, juce::Colour (0xffff6a14) },
    { 0.33f, juce::Colour (0xffffd21f) },
    { 0.49f, juce::Colour (0xff2fe36f) },
    { 0.63f, juce::Colour (0xff14d6ee) },
    { 0.79f, juce::Colour (0xff2f6bff) },
    { 1.0f,  juce::Colour (0xffa846ff) },
}};

// The map's colour at a position, clamped to 0..1.
juce::Colour spectrumColourAt (float position);

// A horizontal gradient of the whole map from x0 to x1, every colour at the alpha.
juce::ColourGradient makeSpectrumGradient (float x0, float x1, float y, float alpha);

// The editor's appearance: palette, one font rule for all text, the optional
// embedded artwork and the drawing of tooltips, combo boxes, buttons and sliders.
// A TextButton with the property "led" draws as a switch with an LED; a Slider
// with the property "bipolar" shows its value from the centre of its range.
class QZLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QZLookAndFeel();
    ~QZLookAndFeel() override;

    // Every font of the interface: the embedded typeface at this height (it
    // carries its own style), else the system's at the height and style flags.
    juce::Font getUiFont (float height, int styleFlags = juce::Font::plain) const;

    const juce::Image& getKnobImage() const noexcept        { return knobImage; }
    const juce::Image& getBackgroundImage() const noexcept  { return backgroundImage; }
    const juce::Image& getLogoImage() const noexcept        { return logoImage; }

    // An ARGB copy whose alpha is each pixel's brightest channel, so a light
    // drawing on black becomes the same drawing on transparency.
    static juce::Image blackToAlpha (const juce::Image& source);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    static juce::Image loadImageResource (const char* name, bool convertBlackToAlpha);

    juce::Typeface::Ptr uiTypeface;
    juce::String uiFontName;
    juce::Image knobImage;
    juce::Image backgroundImage;
    juce::Image logoImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QZLookAndFeel)
};

// The QZLookAndFeel a component draws with (its own or its nearest parent's),
// or null when it draws with another look-and-feel.
QZLookAndFeel* findQZLookAndFeel (const juce::Component& component);

// The look-and-feel's interface font, or JUCE's default font at the height
// when there is none.
juce::Font uiFontFor (const QZLookAndFeel* lookAndFeel, float height, int styleFlags = juce::Font::plain);

} // namespace qz
