#pragma once

#include "Knob.h"
#include "LevelMeters.h"
#include "LookAndFeel.h"
#include "SpectrumDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class QZSpectralProcessor;

namespace qz
{

// Greys out whatever it is given; the bypassed panel hands it to every child.
class DesaturateEffect : public juce::ImageEffectFilter
{
public:
    void applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha) override;
};

// The whole user interface, laid out once in 1200 x 720 logical pixels; the
// editor window scales it as a whole.
class EditorContent : public juce::Component,
                      public juce::Timer
{
public:
    EditorContent (QZSpectralProcessor& processor, QZLookAndFeel& lookAndFeel);
    ~EditorContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Latency read-out and preset selector, every 250 ms.
    void timerCallback() override;

    void stepPreset (int direction);
    void syncPresetSelector();
    void updateABButtons();
    void setBypassedLook (bool on);
    bool isBypassedLook() const noexcept { return bypassedLook; }

private:
    QZSpectralProcessor* processor;
    QZLookAndFeel* lookAndFeel;

public:
    // The children, built in this order; reachable so that they can be driven as a user would.
    SpectrumDisplay display;
    LevelMeters meters;

    Knob depthKnob, sharpnessKnob, selectivityKnob, rangeKnob, focusKnob, densityKnob, earWeightKnob,
        transientsKnob, squealKnob, protectKnob, attackKnob, releaseKnob, mixKnob, outputKnob;

    juce::ComboBox presetBox, qualityBox, stereoBox;
    juce::TextButton previousPresetButton { "<" }, nextPresetButton { ">" },
        slotAButton { "A" }, slotBButton { "B" }, copyButton { "Copy" },
        sidechainButton { "Sidechain" }, deltaButton { "Delta" }, bypassButton { "Bypass" };
    juce::Slider tiltSlider;
    juce::Label tiltLabel, tiltValueLabel, latencyLabel, qualityLabel, stereoLabel;

private:
    std::unique_ptr<juce::ComboBoxParameterAttachment> qualityAttachment, stereoAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> sidechainAttachment, deltaAttachment, bypassAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> tiltAttachment;

    DesaturateEffect desaturateEffect;
    bool bypassedLook = false;
    juce::Image bypassedBackground;
    std::unique_ptr<juce::ParameterAttachment> bypassListener;

    int lastPresetIndex = -1;
    std::vector<int> presetOrder;
    bool ignorePresetBoxChange = false;

    void setUpPresetBar();
    juce::Label& addLabel (juce::Label& label, const juce::String& text, float height, juce::Justification justification);
    void layoutGrid (juce::Rectangle<int> area, Knob& a, Knob& b, Knob& c, Knob& d);
    void drawBackground (juce::Graphics& g);
    void drawSectionPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorContent)
};

} // namespace qz
