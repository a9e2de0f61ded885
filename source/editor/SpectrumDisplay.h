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

class QZLookAndFeel;

// The nearest equal-tempered note with its octave (A4 = 440 Hz); empty outside MIDI notes 0..135.
juce::String noteName (float hz);

// Typed text to Hz: a number with an optional "Hz", "kHz" or "k" (800, 2.5k,
// 1.2 kHz), or a note with its octave (A4, C#2, Bb3); -1 when it is neither.
float parseFrequencyOrNote (const juce::String& text);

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

// The live spectrum plot with the user's sensitivity curve on top of it.
// SpectrumModel.cpp holds its model: the data path from the engine's snapshots
// to per-column values, the peak labels, the status line, the geometry, the
// coordinate mappings and the parameter access that the drawing and the band
// editing share. SpectrumDrawing.cpp and CurveDrawing.cpp draw it;
// BandEditing.cpp turns mouse, keys, menus and the band dialog into edits.
//
// Handle numbers: 0 to 7 are bands 1 to 8, 8 the low cut, 9 the high cut, -1 none.
class SpectrumDisplay : public juce::Component,
                        public juce::Timer
{
public:
    explicit SpectrumDisplay (QZSpectralProcessor& processorToUse);
    ~SpectrumDisplay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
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

    // Band edits, each inside change gestures. addBand gives the band it used,
    // or -1 (and a notice) when all eight are in use.
    int addBand (float hz, float sensitivityDb);
    void removeBand (int band);
    void toggleBandBypass (int band);
    // Opens (or closes) the gestures of a handle's parameters: a band's
    // frequency, sensitivity and Q, or the one cut parameter.
    void beginBandGesture (int handle);
    void endBandGesture (int handle);

    // The menus and the band dialog are asynchronous; their results act only
    // while the display still exists.
    void showDisplayMenu (juce::Point<float> position);
    void showBandMenu (int band);
    juce::PopupMenu createBandMenu (int band) const;
    void showBandEditor (int band);

    // The texts the band dialog starts from; a field is applied only when its
    // text was changed, so that OK never rounds an untouched value.
    struct BandEditorTexts
    {
        juce::String frequency, gain, q;
    };
    BandEditorTexts getBandEditorTexts (int band) const;

    static void displayMenuResult (int result, juce::Component::SafePointer<SpectrumDisplay> display,
                                   float hz, float sensitivityDb);
    static void bandMenuResult (int result, juce::Component::SafePointer<SpectrumDisplay> display, int band);
    static void applyBandEditor (int result, const juce::AlertWindow& window, juce::Component::SafePointer<SpectrumDisplay> display,
                                 int band, const BandEditorTexts& initialTexts);

    // A cut at or beyond these reads "Off".
    static constexpr float lowCutOffHz = 20.5f;
    static constexpr float highCutOffHz = 21900.0f;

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

    using ValueToY = float (SpectrumDisplay::*) (float) const;
    // Paths through one value per column at the column centres: an open line,
    // and an area closed along a horizontal base line across the plot.
    juce::Path makeColumnLine (const std::vector<float>& values, ValueToY toY) const;
    juce::Path makeColumnArea (const std::vector<float>& values, ValueToY toY, float baseY) const;
    juce::Path makeSpectrumPath (const std::vector<float>& levelsDb) const;

    // The layers of paint, in the order it draws them.
    void drawFrame (juce::Graphics&) const;
    void drawGrids (juce::Graphics&) const;
    void drawSpectra (juce::Graphics&) const;
    void drawReduction (juce::Graphics&, const QZLookAndFeel*) const;
    void drawPeakLabels (juce::Graphics&, const QZLookAndFeel*) const;
    void drawCutShading (juce::Graphics&, const CurveParams&) const;
    void updateSensitivityCurve (const CurveParams&);
    void drawSensitivityCurve (juce::Graphics&, const QZLookAndFeel*, const CurveParams&) const;
    void drawSideLabel (juce::Graphics&, const juce::String& text, float y) const;
    void drawHeatStrip (juce::Graphics&) const;
    void drawCutHandles (juce::Graphics&, const CurveParams&) const;
    int drawBandHandles (juce::Graphics&, const QZLookAndFeel*) const;
    void drawBandReadout (juce::Graphics&, const QZLookAndFeel*, const CurveParams&) const;
    void drawHintBox (juce::Graphics&, const QZLookAndFeel*, const CurveParams&) const;
    void drawEmptyCurveHint (juce::Graphics&, const QZLookAndFeel*) const;
    void drawStatusBox (juce::Graphics&, const QZLookAndFeel*) const;
    void drawNoDataMessage (juce::Graphics&, const QZLookAndFeel*) const;

    std::array<juce::RangedAudioParameter*, 3> handleParameters (int handle) const;
    void dragCut (const juce::MouseEvent&);
    void dragBand (const juce::MouseEvent&);
    void anchorBandDrag (const juce::MouseEvent&);
    void setInOwnGesture (juce::RangedAudioParameter* parameter, float plainValue);

    JUCE_DECLARE_NON_COPYABLE (SpectrumDisplay)
};

} // namespace qz
