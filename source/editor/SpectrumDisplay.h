#pragma once

#include "DisplaySnapshot.h"
#include "EngineParams.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>
#include <vector>

class QZSpectralProcessor;

namespace qz
{

// Colour of each band's handle and bell, bands 1 to 8.
inline const std::array<juce::Colour, 8> bandColours {
    juce::Colour (0xffff6b5au), juce::Colour (0xffffa23au), juce::Colour (0xffffd84au), juce::Colour (0xff7ee26bu),
    juce::Colour (0xff3fd6c8u), juce::Colour (0xff4aa8ffu), juce::Colour (0xff9a86ffu), juce::Colour (0xffe46bd8u)
};

// The nearest equal-tempered note with its octave (A4 = 440 Hz); empty outside MIDI notes 0..135.
juce::String noteName (float hz);

// A fading frequency label over one of the strongest reduction peaks.
struct PeakLabel
{
    bool active = false;
    float column = 0.0f;      // tracked peak, smoothed towards its candidate
    float textColumn = 0.0f;  // column whose frequency the text names
    float value = 0.0f;       // reduction under the label this frame, dB
    float shownValue = 0.0f;  // largest value since the text was refreshed, dB
    float alpha = 0.0f;
    float unmatchedTime = 0.0f;
    int row = 0;
    juce::String text;
};

// The live spectrum plot. This file holds its model: the data path from the
// engine's snapshots to per-column values, the peak labels, the status line,
// the geometry, the coordinate mappings and the parameter access that the
// drawing and the band editing share.
//
// Handle numbers: 0 to 7 are bands 1 to 8, 8 the low cut, 9 the high cut, -1 none.
class SpectrumDisplay : public juce::Component,
                        public juce::Timer
{
public:
    explicit SpectrumDisplay (QZSpectralProcessor& processorToUse);
    ~SpectrumDisplay() override;

    void resized() override;
    void timerCallback() override;

    // One frame of the model; dt in seconds, clamped to 1..100 ms.
    void updateFromSnapshot (float dt);

    juce::RangedAudioParameter* findParameter (const juce::String& parameterID) const;

    float frequencyToX (float hz) const;
    float xToFrequency (float px) const;
    float levelToY (float db) const;
    float reductionToY (float db) const;
    float sensitivityToY (float db) const;
    float yToSensitivity (float py) const;
    float frequencyToSnapshotBin (float hz) const;

    CurveParams getCurveParams() const;
    static float getParameterValue (const juce::RangedAudioParameter* parameter);
    static void setParameterValue (juce::RangedAudioParameter* parameter, float plainValue);

    juce::Colour bandColour (int band) const;
    bool isBandActive (int band) const;
    int getBandMode (int band) const;
    void setBandMode (int band, int mode);

    juce::Point<float> getHandlePosition (int handle) const;
    int hitTestHandle (juce::Point<float> position) const;

    QZSpectralProcessor& processor;

    DisplaySnapshot snapshot;
    bool hasData = false;

    std::vector<float> shownInputDb, shownOutputDb, shownReductionDb, reductionHoldDb;
    std::vector<float> columnEarWeightDb, columnHz;
    std::vector<float> targetInputDb, targetOutputDb, targetReductionDb;
    std::vector<std::pair<float, int>> peakCandidates; // (reduction dB, column)
    std::array<PeakLabel, 4> peakLabels;

    float smoothedMaxReduction = 0.0f; // shown by the meters as "Cut"
    float smoothedReducingCount = 0.0f;
    float staleTime = 1.0f; // stale from the first frame until a snapshot arrives
    float labelTimer = 0.0f;
    float statusTimer = 0.0f;
    double lastFrameMs = 0.0;
    juce::String statusText;

    juce::Rectangle<float> heatStrip;
    juce::Rectangle<float> plotArea;

    std::array<juce::RangedAudioParameter*, 8> bandFreqParams {};
    std::array<juce::RangedAudioParameter*, 8> bandGainParams {};
    std::array<juce::RangedAudioParameter*, 8> bandQParams {};
    std::array<juce::RangedAudioParameter*, 8> bandModeParams {};

    std::vector<float> sensitivityCurve;
    CurveParams cachedCurveParams;
    bool curveValid = false;

    juce::RangedAudioParameter* lowCutParam = nullptr;
    juce::RangedAudioParameter* highCutParam = nullptr;
    juce::RangedAudioParameter* tiltParam = nullptr;
    juce::RangedAudioParameter* earWeightParam = nullptr;

    int dragIndex = -1;
    int hoverIndex = -1;
    int selectedBand = -1;
    juce::Point<float> lastMouse;
    bool mouseInside = false;
    juce::Point<float> dragStart;
    float dragStartHz = 0.0f;
    float dragStartGain = 0.0f;
    float dragStartQ = 1.0f;
    int axisLock = 0; // 0 none, 1 horizontal only, 2 vertical only
    juce::ModifierKeys dragModifiers;
    juce::String message;
    float messageTime = 0.0f;

private:
    void computeColumnTargets();
    void letTargetsFall (float dt);
    void findPeakCandidates();
    void updatePeakLabels (float dt, bool refresh);
    void rebuildStatusText();
    juce::String peakLabelText (float column, float reductionDb) const;
    int clampColumn (float column) const;

    JUCE_DECLARE_NON_COPYABLE (SpectrumDisplay)
};

} // namespace qz
