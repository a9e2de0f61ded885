/*
 * Builds the plugin's whole editor panel: the spectrum display, the level meters, fourteen
 * parameter knobs, the preset bar, the quality and stereo choosers, three toggle buttons and the
 * tilt slider. Each control is bound to the processor's parameter state through an attachment,
 * made only when that parameter exists. resized puts every child at fixed coordinates inside the
 * 1200 x 720 logical area, and paint draws the background, the logo, the title and three section
 * panels behind them. A listener on the bypass parameter switches a greyed look: each child gets
 * the desaturate effect, and paint draws a cached desaturated copy of the background. A 250 ms
 * timer is started only once construction has filled everything in, and the destructor takes the
 * effects and the look-and-feel off before the members go.
 */
#include "EditorContent.h"

#include "Palette.h"
#include "Parameters.h"
#include "PluginProcessor.h"

namespace qz
{

namespace
{
// The size handed to setSize; every coordinate in resized and drawBackground is laid out against
// it.
constexpr float logicalWidth = 1200.0f;
constexpr float logicalHeight = 720.0f;

// Looks the parameter up by ID and, if it exists, binds the control to it with the state's undo
// manager, so edits can be undone. An unknown ID returns null, which leaves the control on screen
// but driving nothing, instead of failing.
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> attachIfPresent (juce::AudioProcessorValueTreeState& state, const juce::String& id, Control& control)
{
    if (auto* parameter = state.getParameter (id))
        return std::make_unique<Attachment> (*parameter, control, state.undoManager);

    return nullptr;
}
} // namespace

// The child's rendered image is greyed in place, then drawn at the alpha the component is painted
// with; the scale factor is not used.
void DesaturateEffect::applyEffect (juce::Image& image, juce::Graphics& g, float, float alpha)
{
    image.desaturate();
    g.setOpacity (alpha);
    g.drawImageAt (image, 0, 0);
}

// Members are built in header order, so the display exists before the meters, which take a
// reference to it. Only the output knob is created bipolar.
EditorContent::EditorContent (QZSpectralProcessor& p, QZLookAndFeel& laf)
    : processor (&p),
      lookAndFeel (&laf),
      display (p),
      meters (p, display),
      depthKnob (p.parameterState, ParamIDs::depth, "Depth",
                 "How hard resonances are pulled down. 50% flattens each detected peak to its threshold; more over-corrects.", false),
      sharpnessKnob (p.parameterState, ParamIDs::sharpness, "Sharpness",
                     "Width of detection and of each cut. Higher finds narrower, ringing peaks.", false),
      selectivityKnob (p.parameterState, ParamIDs::selectivity, "Selectivity",
                       "How far a peak must stand out from its surroundings before it is touched. Higher leaves more alone.", false),
      rangeKnob (p.parameterState, ParamIDs::range, "Range", "Maximum reduction at any frequency.", false),
      focusKnob (p.parameterState, ParamIDs::focus, "Focus",
                 "Targets persistent resonances. Higher ignores short spikes and catches ringing that sustains.", false),
      densityKnob (p.parameterState, ParamIDs::density, "Density",
                   "Carries reduction up to the harmonics of each detected peak.", false),
      earWeightKnob (p.parameterState, ParamIDs::perceptual, "Ear weight",
                     "Biases detection toward where hearing is most sensitive (ISO 226) and away from the low end.", false),
      transientsKnob (p.parameterState, ParamIDs::transient, "Transients",
                      "Relaxes reduction on attacks so transients keep their snap.", false),
      squealKnob (p.parameterState, ParamIDs::squeal, "Squeal",
                  "Catches finger squeaks between chords and feedback whistles on high-gain guitar: narrow tones that suddenly appear between 1 and 7 kHz. Chord attacks are left alone.", false),
      protectKnob (p.parameterState, ParamIDs::protect, "Protect notes",
                   "Spares the notes being played. Frequencies that stay prominent whatever is played (room, body, cabinet resonances) are still reduced; louder partials of the current note and the instrument's fundamental register are spared. Lower it to also tame boomy notes.", false),
      attackKnob (p.parameterState, ParamIDs::attack, "Attack",
                  "How fast reduction engages. Scaled per frequency: faster in the highs.", false),
      releaseKnob (p.parameterState, ParamIDs::release, "Release",
                   "How fast reduction lets go. Scaled per frequency: faster in the highs.", false),
      mixKnob (p.parameterState, ParamIDs::mix, "Mix",
               "Blend of processed and dry signal. The dry path is latency-aligned.", false),
      outputKnob (p.parameterState, ParamIDs::output, "Output", "Output level.", true)
{
    auto& state = p.parameterState;

    // Set on this component so that children without their own look-and-feel inherit it; Knob and
    // LevelMeters find it through findQZLookAndFeel. addLabel uses the same object for its fonts.
    setLookAndFeel (lookAndFeel);

    addAndMakeVisible (display);
    addAndMakeVisible (meters);
    for (auto* knob : { &depthKnob, &sharpnessKnob, &selectivityKnob, &rangeKnob, &focusKnob, &densityKnob, &earWeightKnob,
                        &transientsKnob, &squealKnob, &protectKnob, &attackKnob, &releaseKnob, &mixKnob, &outputKnob })
        addAndMakeVisible (knob);

    setUpPresetBar();

    // Item IDs start at 1 because a ComboBox treats ID 0 as nothing selected.
    qualityBox.addItemList (qualityChoices, 1);
    qualityBox.setTooltip ("FFT size. Higher resolves low frequencies better and adds latency. Ultra low latency (about 5 ms) runs the full analysis but applies it through a fast path: broader cuts, made for tracking and live use.");
    stereoBox.addItemList (stereoChoices, 1);
    stereoBox.setTooltip ("Linked: one analysis for both channels. Unlinked: each channel on its own. Mid/Side: mid and side analysed separately.");

    // The attachments are made after the items exist, so their first update can select an existing
    // item.
    qualityAttachment = attachIfPresent<juce::ComboBoxParameterAttachment> (state, ParamIDs::quality, qualityBox);
    stereoAttachment = attachIfPresent<juce::ComboBoxParameterAttachment> (state, ParamIDs::stereo, stereoBox);

    // The "led" property makes QZLookAndFeel draw a lamp on these buttons and left-align their
    // text.
    for (auto* button : { &sidechainButton, &deltaButton, &bypassButton })
    {
        button->setClickingTogglesState (true);
        button->getProperties().set ("led", true);
    }
    sidechainButton.setTooltip ("Detect from the sidechain input and carve those frequencies out of this track.");
    deltaButton.setTooltip ("Listen to only what is being removed.");
    bypassButton.setTooltip ("Latency-compensated bypass.");
    sidechainAttachment = attachIfPresent<juce::ButtonParameterAttachment> (state, ParamIDs::sidechain, sidechainButton);
    deltaAttachment = attachIfPresent<juce::ButtonParameterAttachment> (state, ParamIDs::delta, deltaButton);
    bypassAttachment = attachIfPresent<juce::ButtonParameterAttachment> (state, ParamIDs::bypass, bypassButton);

    tiltSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    tiltSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    tiltSlider.getProperties().set ("bipolar", true);
    tiltSlider.setTooltip ("Tilts the sensitivity curve around 1 kHz. Positive makes the highs more sensitive.");
    // The attachment is made before the change callback is set, so its initial value does not run
    // the callback; the value label gets its first text when it is created below.
    tiltAttachment = attachIfPresent<juce::SliderParameterAttachment> (state, ParamIDs::tilt, tiltSlider);
    // Alt-click or double-click returns the tilt to 0.
    tiltSlider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    tiltSlider.onValueChange = [this]
    {
        tiltValueLabel.setText (tiltSlider.getTextFromValue (tiltSlider.getValue()), juce::dontSendNotification);
    };

    addLabel (tiltLabel, "Sensitivity tilt", 15.0f, juce::Justification::centredLeft);
    addLabel (tiltValueLabel, tiltSlider.getTextFromValue (tiltSlider.getValue()), 14.0f, juce::Justification::centredLeft)
        .setColour (juce::Label::textColourId, Palette::dimText);
    // Starts empty; the text comes from the timer callback.
    addLabel (latencyLabel, {}, 14.0f, juce::Justification::centredLeft)
        .setColour (juce::Label::textColourId, Palette::dimText);
    addLabel (qualityLabel, "Quality", 15.0f, juce::Justification::centredRight);
    addLabel (stereoLabel, "Stereo", 15.0f, juce::Justification::centredRight);

    for (auto* control : std::initializer_list<juce::Component*> { &presetBox, &previousPresetButton, &nextPresetButton,
                                                                    &slotAButton, &slotBButton, &copyButton, &qualityBox, &stereoBox,
                                                                    &sidechainButton, &deltaButton, &bypassButton, &tiltSlider })
        addAndMakeVisible (control);

    // These three calls fill in the preset selector, the A/B buttons and the latency text at once,
    // instead of waiting 250 ms for the first tick.
    syncPresetSelector();
    updateABButtons();
    timerCallback();

    // Setting the size runs resized, which places every child.
    setSize ((int) logicalWidth, (int) logicalHeight);
    startTimer (250);

    // A second, listen-only attachment on bypass with no undo manager. Values above 0.5 count as
    // bypassed, and sendInitialUpdate applies the look at once when the editor opens on a plugin
    // that is already bypassed.
    if (auto* bypass = state.getParameter (ParamIDs::bypass))
    {
        bypassListener = std::make_unique<juce::ParameterAttachment> (*bypass, [this] (float value) { setBypassedLook (value > 0.5f); }, nullptr);
        bypassListener->sendInitialUpdate();
    }
}

// The listener goes first so no callback can reach setBypassedLook during teardown. Effects are
// cleared because each child may still point at desaturateEffect, a member about to be destroyed.
// The look-and-feel is cleared last so it is no longer in use when this component goes.
EditorContent::~EditorContent()
{
    bypassListener.reset();
    for (auto* child : getChildren())
        child->setComponentEffect (nullptr);
    stopTimer();
    setLookAndFeel (nullptr);
}

// Returns the label so the caller can chain a colour. The label ignores mouse clicks, so they
// reach whatever lies under it.
juce::Label& EditorContent::addLabel (juce::Label& label, const juce::String& text, float height, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (lookAndFeel->getUiFont (height));
    label.setJustificationType (justification);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    return label;
}

// Fixed pixel positions with no scaling: the window scales this component as a whole, so the
// layout only has to fit 1200 x 720.
void EditorContent::resized()
{
    previousPresetButton.setBounds (350, 14, 30, 32);
    presetBox.setBounds (384, 14, 250, 32);
    nextPresetButton.setBounds (638, 14, 30, 32);
    slotAButton.setBounds (684, 14, 32, 32);
    slotBButton.setBounds (718, 14, 32, 32);
    copyButton.setBounds (752, 14, 52, 32);
    qualityLabel.setBounds (806, 14, 54, 32);
    qualityBox.setBounds (862, 14, 142, 32);
    stereoLabel.setBounds (1008, 14, 46, 32);
    stereoBox.setBounds (1058, 14, 118, 32);

    display.setBounds (24, 60, 1048, 380);
    meters.setBounds (1084, 60, 92, 380);

    tiltLabel.setBounds (24, 450, 118, 30);
    tiltSlider.setBounds (146, 450, 180, 30);
    tiltValueLabel.setBounds (334, 450, 100, 30);
    latencyLabel.setBounds (450, 450, 300, 30);
    sidechainButton.setBounds (862, 450, 110, 30);
    deltaButton.setBounds (978, 450, 86, 30);
    bypassButton.setBounds (1070, 450, 106, 30);

    // Process panel: four cells 115 wide from x 34 (34, 149, 264, 379), ending at 494, inside the
    // panel that spans 24 to 504.
    int i = 0;
    for (auto* knob : { &depthKnob, &sharpnessKnob, &selectivityKnob, &rangeKnob })
    {
        knob->setFontHeights (20.0f, 20.0f);
        knob->setBounds (34 + 115 * i++, 522, 115, 176);
    }

    i = 0;
    // Character panel, top row: three cells 113 wide from x 526, ending at 865, inside the panel
    // that spans 516 to 876.
    for (auto* knob : { &focusKnob, &densityKnob, &squealKnob })
    {
        knob->setFontHeights (17.0f, 17.0f);
        knob->setBounds (526 + 113 * i++, 518, 113, 91);
    }

    i = 0;
    // The bottom row starts at y 609, where the top row's 91-pixel cells end.
    for (auto* knob : { &earWeightKnob, &transientsKnob, &protectKnob })
    {
        knob->setFontHeights (17.0f, 17.0f);
        knob->setBounds (526 + 113 * i++, 609, 113, 91);
    }

    // 268 x 182 splits into four cells of 134 x 91.
    layoutGrid ({ 898, 518, 268, 182 }, attackKnob, releaseKnob, mixKnob, outputKnob);
}

// i % 2 picks the column and i / 2 the row, so a is top left, b top right, c bottom left and d
// bottom right. Integer division drops an odd leftover pixel.
void EditorContent::layoutGrid (juce::Rectangle<int> area, Knob& a, Knob& b, Knob& c, Knob& d)
{
    const int cellWidth = area.getWidth() / 2;
    const int cellHeight = area.getHeight() / 2;
    int i = 0;

    for (auto* knob : { &a, &b, &c, &d })
    {
        knob->setFontHeights (17.0f, 17.0f);
        knob->setBounds (area.getX() + (i % 2) * cellWidth, area.getY() + (i / 2) * cellHeight, cellWidth, cellHeight);
        ++i;
    }
}

void EditorContent::paint (juce::Graphics& g)
{
    // When not bypassed, the background is drawn straight onto the screen with no caching.
    if (! bypassedLook)
    {
        drawBackground (g);
        return;
    }

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // The cache is made at device resolution, with the scale clamped to 1 to 4. For example, 1200
    // x 720 at scale 2 gives a 2400 x 1440 image; a scale of 0.5 is raised to 1.
    const auto scale = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int pixelWidth = juce::jmax (1, juce::roundToInt (width * scale));
    const int pixelHeight = juce::jmax (1, juce::roundToInt (height * scale));

    // The greyed background is rebuilt only when there is none yet or the pixel size has changed;
    // otherwise the stored image is reused.
    if (! bypassedBackground.isValid() || bypassedBackground.getWidth() != pixelWidth || bypassedBackground.getHeight() != pixelHeight)
    {
        juce::Image image (juce::Image::ARGB, pixelWidth, pixelHeight, true, juce::NativeImageType());
        {
            juce::Graphics imageGraphics (image);
            // Maps logical coordinates onto the larger pixel image, so drawBackground draws as it
            // would on screen.
            imageGraphics.addTransform (juce::AffineTransform::scale ((float) pixelWidth / width, (float) pixelHeight / height));
            drawBackground (imageGraphics);
        }
        image.desaturate();
        bypassedBackground = image;
    }

    // The high-resolution image is drawn back into logical size, so high-quality resampling keeps
    // it from aliasing.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (bypassedBackground, { 0.0f, 0.0f, width, height }, juce::RectanglePlacement::stretchToFit);
}

void EditorContent::drawBackground (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool hasBackgroundImage = lookAndFeel->getBackgroundImage().isValid();

    // The artwork fills the whole area, cropped if needed, and a quarter-opacity wash of the
    // background colour is laid over it.
    if (hasBackgroundImage)
    {
        g.setOpacity (1.0f);
        g.drawImage (lookAndFeel->getBackgroundImage(), { 0.0f, 0.0f, w, h }, juce::RectanglePlacement::fillDestination);
        g.setColour (Palette::background.withAlpha ((juce::uint8) 0x40));
        g.fillRect (0.0f, 0.0f, w, h);
    }
    else
    {
        // Vertical gradient from top to bottom, used when there is no artwork.
        g.setGradientFill ({ juce::Colour (0xff272a30), 0.0f, 0.0f, juce::Colour (0xff1a1c20), 0.0f, h, false });
        g.fillRect (0.0f, 0.0f, w, h);

        // Faint scan lines on every sixth pixel row.
        g.setColour (juce::Colour (0x03ffffff));
        // y goes up in steps of 2 and only every third step is kept: y = 0, 6 and 12 are drawn,
        // while 2, 4, 8 and 10 are not.
        for (int y = 0; (float) y < h; y += 2)
            if ((y / 2) % 3 == 0)
                g.fillRect (0.0f, (float) y, w, 1.0f);
    }

    const juce::Rectangle<float> logoBox { 24.0f, 10.0f, 40.0f, 40.0f };
    // The logo image is centred in the 40 x 40 box at its own proportions. Without it, a badge is
    // drawn in its place with a spectrum strip and the letters.
    if (lookAndFeel->getLogoImage().isValid())
    {
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (lookAndFeel->getLogoImage(), logoBox, juce::RectanglePlacement::centred);
    }
    else
    {
        g.setColour (Palette::control);
        g.fillRoundedRectangle (logoBox, 5.0f);
        g.setColour (Palette::outline);
        // Half-pixel offsets put the 1-pixel outline on whole pixels.
        g.drawRoundedRectangle (24.5f, 10.5f, 39.0f, 39.0f, 5.0f, 1.0f);
        g.setGradientFill (makeSpectrumGradient (30.0f, 58.0f, 0.0f, 1.0f));
        g.fillRect (30.0f, 41.0f, 28.0f, 2.0f);
        g.setColour (Palette::brightText);
        g.setFont (lookAndFeel->getUiFont (19.0f, juce::Font::bold));
        g.drawText ("QZ", juce::Rectangle<float> (24.0f, 10.0f, 40.0f, 34.0f), juce::Justification::centred, true);
    }

    g.setColour (Palette::text);
    g.setFont (lookAndFeel->getUiFont (22.0f));
    g.drawText ("Spectral Processor", juce::Rectangle<float> (76.0f, 10.0f, 260.0f, 40.0f), juce::Justification::centredLeft, true);

    // The panel x ranges hold the knob groups placed in resized.
    drawSectionPanel (g, { 24.0f, 492.0f, 480.0f, 212.0f }, "Process");
    drawSectionPanel (g, { 516.0f, 492.0f, 360.0f, 212.0f }, "Character");
    drawSectionPanel (g, { 888.0f, 492.0f, 288.0f, 212.0f }, "Time and output");
}

void EditorContent::drawSectionPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    constexpr float corner = 6.0f;

    // A shadow: the same rounded shape, 2 px lower, under the body.
    g.setColour (juce::Colour (0x59000000));
    g.fillRoundedRectangle (area.translated (0.0f, 2.0f), corner);

    // Translucent over the artwork so that its texture shows through.
    const auto bodyAlpha = (juce::uint8) (lookAndFeel->getBackgroundImage().isValid() ? 0xe0 : 0xff);
    g.setGradientFill ({ juce::Colour (0xff2c3036).withAlpha (bodyAlpha), 0.0f, area.getY(),
                         juce::Colour (0xff24272c).withAlpha (bodyAlpha), 0.0f, area.getBottom(), false });
    g.fillRoundedRectangle (area, corner);

    // The top highlight is drawn only when the panel is wider than its two corners, so its width
    // is never zero or negative.
    if (area.getRight() - corner > area.getX() + corner)
    {
        g.setColour (juce::Colour (0x12ffffff));
        // The y is rounded so the 1-pixel line falls on a whole pixel row.
        g.fillRect (area.getX() + corner, (float) (juce::roundToInt (area.getY()) + 1), area.getWidth() - 2.0f * corner, 1.0f);
    }

    g.setColour (juce::Colour (0x80000000));
    // Inset by half a pixel so the 1-pixel stroke is sharp and stays inside the area.
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);

    g.setColour (Palette::dimText);
    g.setFont (lookAndFeel->getUiFont (14.0f));
    // The title sits in an 18-pixel strip at the top, inset 16 px from the sides and 8 px from the
    // top.
    g.drawText (title, area.reduced (16.0f, 8.0f).removeFromTop (18.0f), juce::Justification::centredLeft, true);
}

void EditorContent::setBypassedLook (bool on)
{
    // Returning early when the state has not changed avoids setting every child's effect again and
    // a repaint when bypass is reported repeatedly.
    if (on == bypassedLook)
        return;

    bypassedLook = on;
    for (auto* child : getChildren())
        child->setComponentEffect (on ? &desaturateEffect : nullptr);
    // The repaint sends paint through the cached greyed branch, or back to the direct one.
    repaint();
}

} // namespace qz
