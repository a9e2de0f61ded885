#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QZSpectralProcessor;

namespace qz
{

class SpectrumDisplay;

// The "In", "Cut" and "Out" meters beside the spectrum display, each with the
// largest level of the last quarter second printed below it.
class LevelMeters : public juce::Component,
                    public juce::Timer
{
public:
    LevelMeters (QZSpectralProcessor& processorToUse, SpectrumDisplay& displayToUse);
    ~LevelMeters() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    // 20 log10 (x) floored at -90 dB; anything not above 0 is -90.
    static float toDecibels (float x);

    // The number under a meter: the reduction with one decimal, a level as a
    // whole number or "-inf" at -89 dB and below.
    static juce::String heldNumberText (float heldDb, bool isReduction);

    QZSpectralProcessor* processor;
    SpectrumDisplay* display;

    float inputLevelDb = -90.0f;
    float outputLevelDb = -90.0f;
    float cutLevelDb = 0.0f;
    float inputWindowMaxDb = -90.0f;
    float outputWindowMaxDb = -90.0f;
    float cutWindowMaxDb = 0.0f;
    float inputHeldDb = -90.0f;
    float outputHeldDb = -90.0f;
    float cutHeldDb = 0.0f;
    float windowSeconds = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (LevelMeters)
};

} // namespace qz
