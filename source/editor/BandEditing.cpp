/*
 * Turns mouse, wheel, key, menu and typed input into changes of the spectrum display's parameters.
 * Handles 0 to 7 are bands, 8 is the low cut, 9 is the high cut and -1 means no handle. A band's
 * mode is 0 for a free slot, 1 for on and 2 for bypassed. A drag runs mouseDown (hit test, anchor,
 * open gestures), then mouseDrag (offsets from the anchor mapped to values), then mouseUp (close
 * gestures). dragIndex, hoverIndex and selectedBand are shared with the drawing code. Menu and
 * editor callbacks run later and reach the display through a SafePointer, doing nothing once it is
 * gone.
 */
#include "SpectrumDisplay.h"

#include "Parameters.h"

#include <cmath>
#include <optional>

namespace qz
{

namespace
{
constexpr float minBandHz = 20.0f, maxBandHz = 20000.0f;
constexpr float maxSensitivityDb = 12.0f;
constexpr float minQ = 0.25f, maxQ = 6.0f;
constexpr float cutOffZone = 12.0f; // pixels inside the plot edge where a dragged cut turns off
// Shift-dragging moves a value a quarter as far per pixel. For example, Q then takes about 232
// pixels per doubling instead of 58.
constexpr float fineDragScale = 0.25f;

// Indices 8 and 9 are the cuts, so only 0 to 7 count as bands.
bool isBand (int handle)
{
    return handle >= 0 && handle < 8;
}

// -1 marks text that gives no usable frequency; callers test for a result above 0. NaN, infinity,
// zero and negatives all become -1.
float positiveOrInvalid (double hz)
{
    const auto result = (float) hz;
    return std::isfinite (result) && result > 0.0f ? result : -1.0f;
}

// An optional minus sign and digits; a lone "-" reads 0. Far beyond any octave
// that can be heard the value stops growing, so no text overflows it.
double leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    double value = 0.0;
    for (; p.isDigit(); ++p)
        value = std::min (value * 10.0 + (double) (*p - '0'), 1.0e6);
    return negative ? -value : value;
}

// The number a typed field holds after its unwanted characters are dropped
// (never infinite, so that a number far beyond the range clamps); nothing when
// no character is left.
std::optional<float> typedNumber (const juce::String& text, const char* allowedCharacters)
{
    const auto kept = text.retainCharacters (allowedCharacters);
    if (kept.isEmpty())
        return std::nullopt;
    return saturateInfinity (kept.getFloatValue());
}

// The popup menu opens at the mouse, attached to the display.
juce::PopupMenu::Options menuOptions (juce::Component& target)
{
    return juce::PopupMenu::Options().withTargetComponent (&target).withMousePosition();
}
}

// Returns a frequency in Hz, or -1 if the text is unreadable. Case and spaces are ignored. Text is
// read either as a note name (letter, optional '#' or 'b', octave) or as a number with an optional
// "hz", "khz" or "k" suffix.
float parseFrequencyOrNote (const juce::String& text)
{
    const auto s = text.trim().toLowerCase().removeCharacters (" ");
    if (s.isEmpty())
        return -1.0f;

    const int letter = juce::String ("cdefgab").indexOfChar (s[0]);
    // A lone letter is too short to be a note, so it falls through to the number path and is
    // rejected there.
    if (letter >= 0 && s.length() >= 2)
    {
        static constexpr int semitones[] { 0, 2, 4, 5, 7, 9, 11 };
        int semitone = semitones[letter];
        int octaveStart = 1;
        if (s[1] == '#')
        {
            ++semitone;
            octaveStart = 2;
        }
        else if (s[1] == 'b' && s.length() >= 3)
        {
            --semitone;
            octaveStart = 2;
        }

        // Text that starts like a note is never read as a number.
        const auto octaveText = s.substring (octaveStart);
        // Octave text such as "4.5" or "4x" makes the whole input invalid, not a number.
        if (octaveText.isEmpty() || ! octaveText.containsOnly ("-0123456789"))
            return -1.0f;

        // Note 57 is A4 (semitone 9 plus 12 × 4), which maps to 440 Hz. For example, "c#2" gives
        // note 25 and 440 × 2^(-32/12), about 69.3 Hz. Octaves of plus or minus a million overflow
        // or underflow, and positiveOrInvalid turns both into -1.
        const double note = semitone + 12.0 * leadingInteger (octaveText);
        return positiveOrInvalid (440.0 * std::pow (2.0, (note - 57.0) / 12.0));
    }

    auto number = s;
    float multiplier = 1.0f;
    // "khz" is tested before "hz", since "2khz" also ends in "hz" and would otherwise be read as 2
    // with a stray "k".
    if (number.endsWith ("khz"))
    {
        number = number.dropLastCharacters (3);
        multiplier = 1000.0f;
    }
    else if (number.endsWith ("hz"))
    {
        number = number.dropLastCharacters (2);
    }
    else if (number.endsWith ("k"))
    {
        number = number.dropLastCharacters (1);
        multiplier = 1000.0f;
    }

    // Only digits and dots are allowed here, so signs and exponents are rejected. "2.5k" reads
    // 2500 and "800" reads 800.
    if (number.isEmpty() || ! number.containsOnly ("0123456789."))
        return -1.0f;

    // Far beyond the band range (a long run of digits) is a frequency the caller clamps.
    const float hz = saturateInfinity ((float) number.getDoubleValue() * multiplier);
    // Zero is rejected like unreadable text.
    return hz > 0.0f ? hz : -1.0f;
}

//==============================================================================
// The parameters a handle edits: a band's frequency, sensitivity and Q, or one cut.
std::array<juce::RangedAudioParameter*, 3> SpectrumDisplay::handleParameters (int handle) const
{
    // The three slots are always frequency, sensitivity and Q. A cut fills only the first; any
    // other handle gives three nulls (the empty braces value-initialise them), so the gesture
    // loops do nothing for it.
    if (isBand (handle))
        return { bandFreqParams[(size_t) handle], bandGainParams[(size_t) handle], bandQParams[(size_t) handle] };
    if (handle == 8)
        return { lowCutParam, nullptr, nullptr };
    if (handle == 9)
        return { highCutParam, nullptr, nullptr };
    return {};
}

void SpectrumDisplay::beginBandGesture (int handle)
{
    for (auto* parameter : handleParameters (handle))
        if (parameter != nullptr)
            parameter->beginChangeGesture();
}

void SpectrumDisplay::endBandGesture (int handle)
{
    for (auto* parameter : handleParameters (handle))
        if (parameter != nullptr)
            parameter->endChangeGesture();
}

// Wraps a single change in its own begin/end pair, for edits that happen outside any drag.
void SpectrumDisplay::setInOwnGesture (juce::RangedAudioParameter* parameter, float plainValue)
{
    parameter->beginChangeGesture();
    setParameterValue (parameter, plainValue);
    parameter->endChangeGesture();
}

//==============================================================================
void SpectrumDisplay::mouseMove (const juce::MouseEvent& e)
{
    lastMouse = e.position;
    mouseInside = true;
    // The hovered handle picks the cursor here and also drives the highlight and readout in the
    // drawing code.
    hoverIndex = hitTestHandle (e.position);
    setMouseCursor (hoverIndex >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::CrosshairCursor);
}

void SpectrumDisplay::mouseExit (const juce::MouseEvent&)
{
    mouseInside = false;
    hoverIndex = -1;
}

void SpectrumDisplay::mouseDown (const juce::MouseEvent& e)
{
    // Focus is taken so that Delete, Backspace and Escape reach keyPressed after a click.
    grabKeyboardFocus();
    const int handle = hitTestHandle (e.position);

    // A right-click never starts a drag. On a band it opens the band menu, on empty space the
    // display menu, and on a cut nothing.
    if (e.mods.isRightButtonDown())
    {
        if (isBand (handle))
        {
            selectedBand = handle;
            showBandMenu (handle);
        }
        else if (handle == -1)
        {
            showDisplayMenu (e.position);
        }
        return;
    }

    // A left click on a cut or on empty space clears the band selection.
    dragIndex = handle;
    selectedBand = isBand (handle) ? handle : -1;
    if (handle < 0)
        return;

    // Values are anchored and the axis lock is reset before the gestures open, so the first drag
    // event measures from this press.
    anchorBandDrag (e);
    axisLock = 0;
    beginBandGesture (handle);
}

// Drags are measured from this point and these values. The modifiers are kept so dragBand can tell
// when Shift or Ctrl changes. Cuts need only the position, because dragCut works from the absolute
// x.
void SpectrumDisplay::anchorBandDrag (const juce::MouseEvent& e)
{
    dragStart = e.position;
    dragModifiers = e.mods;
    if (isBand (dragIndex))
    {
        const auto b = (size_t) dragIndex;
        dragStartHz = getParameterValue (bandFreqParams[b]);
        dragStartGain = getParameterValue (bandGainParams[b]);
        dragStartQ = getParameterValue (bandQParams[b]);
    }
}

void SpectrumDisplay::mouseDrag (const juce::MouseEvent& e)
{
    lastMouse = e.position;
    if (dragIndex == 8 || dragIndex == 9)
        dragCut (e);
    else if (isBand (dragIndex))
        dragBand (e);
}

void SpectrumDisplay::dragCut (const juce::MouseEvent& e)
{
    const auto& p = plotArea;
    // Within 12 pixels of the plot's left edge the low cut snaps to 20 Hz, and within 12 of the
    // right edge the high cut snaps to 22000 Hz; these are the same values a double-click
    // restores.
    const float x = juce::jlimit (p.getX(), p.getRight(), e.position.x);

    if (dragIndex == 8)
        setParameterValue (lowCutParam, x <= p.getX() + cutOffZone ? 20.0f : xToFrequency (x));
    else
        setParameterValue (highCutParam, x >= p.getRight() - cutOffZone ? 22000.0f : xToFrequency (x));
}

void SpectrumDisplay::dragBand (const juce::MouseEvent& e)
{
    // Switching fine or Q mode mid-drag continues from where the handle is.
    if (e.mods.isShiftDown() != dragModifiers.isShiftDown() || e.mods.isCtrlDown() != dragModifiers.isCtrlDown())
        anchorBandDrag (e);

    const auto b = (size_t) dragIndex;
    const auto delta = e.position - dragStart;
    const float scale = e.mods.isShiftDown() ? fineDragScale : 1.0f;
    float sx = delta.x * scale, sy = delta.y * scale;

    // In Q mode only the vertical offset counts, and frequency and sensitivity keep their values.
    if (e.mods.isCtrlDown())
    {
        // Up narrows the bell: about 58 pixels per doubling of Q.
        setParameterValue (bandQParams[b], juce::jlimit (minQ, maxQ, dragStartQ * std::exp (-0.012f * sy)));
        return;
    }

    // With Alt held, the first movement past 4 pixels locks the drag to its dominant axis: 1 keeps
    // frequency only, 2 keeps sensitivity only. Releasing Alt frees both again.
    if (! e.mods.isAltDown())
        axisLock = 0;
    else if (axisLock == 0 && delta.getDistanceFromOrigin() > 4.0f)
        axisLock = std::abs (sx) >= std::abs (sy) ? 1 : 2;

    if (axisLock == 2)
        sx = 0.0f;
    else if (axisLock == 1)
        sy = 0.0f;

    const auto& p = plotArea;
    // Frequency moves in screen space from the start frequency's x, clamped to the plot, so the
    // pixel-to-Hz mapping is whatever xToFrequency does.
    const float x = juce::jlimit (p.getX(), p.getRight(), frequencyToX (dragStartHz) + sx);
    setParameterValue (bandFreqParams[b], xToFrequency (x));

    // The y position is not clamped; the sensitivity it maps to is clamped to ±12 dB.
    const float y = sensitivityToY (dragStartGain) + sy;
    setParameterValue (bandGainParams[b], juce::jlimit (-maxSensitivityDb, maxSensitivityDb, yToSensitivity (y)));
}

void SpectrumDisplay::mouseUp (const juce::MouseEvent& e)
{
    if (dragIndex != -1)
    {
        // The gestures opened in mouseDown are closed before any bypass toggle.
        endBandGesture (dragIndex);
        // Alt-click without a drag switches a band between "On" and "Bypassed".
        if (isBand (dragIndex) && e.mods.isAltDown() && ! e.mouseWasDraggedSinceMouseDown())
            toggleBandBypass (dragIndex);
    }
    dragIndex = -1;
}

void SpectrumDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click removes a band, resets a cut to its off value, or adds a band at the clicked
    // point on empty plot.
    if (e.mods.isRightButtonDown())
        return;

    const int handle = hitTestHandle (e.position);
    if (isBand (handle))
        removeBand (handle);
    else if (handle == 8)
        setInOwnGesture (lowCutParam, 20.0f);
    else if (handle == 9)
        setInOwnGesture (highCutParam, 22000.0f);
    else if (plotArea.contains (e.position))
        addBand (xToFrequency (e.position.x), yToSensitivity (e.position.y));
}

void SpectrumDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel acts on the hovered band, else on the band being dragged. Otherwise it does
    // nothing.
    int band = hitTestHandle (e.position);
    if (! isBand (band))
        band = isBand (dragIndex) ? dragIndex : -1;
    if (band < 0)
        return;

    auto* q = bandQParams[(size_t) band];
    // Q is scaled by exp(factor × deltaY). For example, deltaY 0.1 without Shift multiplies Q by
    // about 1.13; a reversed wheel flips the direction.
    const float factor = (e.mods.isShiftDown() ? 0.3f : 1.2f) * (wheel.isReversed ? -1.0f : 1.0f);
    const float newQ = juce::jlimit (minQ, maxQ, getParameterValue (q) * std::exp (factor * wheel.deltaY));

    // During a drag of this band the change falls inside the drag's gestures.
    if (band == dragIndex)
        setParameterValue (q, newQ);
    else
        setInOwnGesture (q, newQ);
}

bool SpectrumDisplay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Returning false for any modified key leaves it to other key listeners.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        // Delete and Backspace are consumed only when isBandActive reports the selected band.
        if (! isBandActive (selectedBand))
            return false;
        removeBand (selectedBand);
        return true;
    }

    if (code == juce::KeyPress::escapeKey && isBand (selectedBand))
    {
        selectedBand = -1;
        repaint();
        return true;
    }

    return false;
}

//==============================================================================
int SpectrumDisplay::addBand (float hz, float sensitivityDb)
{
    // Takes the first slot whose mode is 0. Slots without a mode parameter are skipped, which
    // leaves fewer than 8 usable.
    int band = 0;
    while (band < 8 && bandModeParams[(size_t) band] != nullptr && getBandMode (band) != 0)
        ++band;

    if (band == 8)
    {
        message = "All 8 bands are in use: remove one first (double-click it)";
        messageTime = 2.5f;
        return -1;
    }

    const auto b = (size_t) band;
    // The values are written in one gesture before the mode turns to on, so the band comes on
    // already at its new place with Q 1.
    beginBandGesture (band);
    setParameterValue (bandFreqParams[b], juce::jlimit (minBandHz, maxBandHz, hz));
    setParameterValue (bandGainParams[b], juce::jlimit (-maxSensitivityDb, maxSensitivityDb, sensitivityDb));
    setParameterValue (bandQParams[b], 1.0f);
    endBandGesture (band);
    setBandMode (band, 1);

    selectedBand = band;
    repaint();
    return band;
}

void SpectrumDisplay::removeBand (int band)
{
    if (getBandMode (band) == 0)
        return;

    const auto b = (size_t) band;
    // The band is turned off first, then its sensitivity, Q and frequency go back to 0 dB, 1 and
    // the slot's default. Selection and hover that point at it are cleared so nothing draws a
    // freed slot.
    setBandMode (band, 0);
    beginBandGesture (band);
    setParameterValue (bandGainParams[b], 0.0f);
    setParameterValue (bandQParams[b], 1.0f);
    setParameterValue (bandFreqParams[b], defaultBandFrequencies[b]);
    endBandGesture (band);

    if (selectedBand == band)
        selectedBand = -1;
    if (hoverIndex == band)
        hoverIndex = -1;
    repaint();
}

void SpectrumDisplay::toggleBandBypass (int band)
{
    const int mode = getBandMode (band);
    if (mode == 0)
        return;

    // Toggles between on and bypassed; a free slot stays free.
    setBandMode (band, mode == 1 ? 2 : 1);
    repaint();
}

//==============================================================================
void SpectrumDisplay::showDisplayMenu (juce::Point<float> position)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Add band here");
    menu.addItem (2, "Remove all bands");

    // The point is taken now: the mouse moves on while the menu is open.
    const float hz = xToFrequency (position.x);
    const float sensitivityDb = yToSensitivity (position.y);
    // The SafePointer lets the callback notice that the display was deleted while the menu was
    // open.
    menu.showMenuAsync (menuOptions (*this), [display = SafePointer<SpectrumDisplay> (this), hz, sensitivityDb] (int result)
    {
        displayMenuResult (result, display, hz, sensitivityDb);
    });
}

void SpectrumDisplay::displayMenuResult (int result, SafePointer<SpectrumDisplay> display, float hz, float sensitivityDb)
{
    if (display == nullptr)
        return;

    // A dismissed menu yields 0 and does nothing. "Remove all" relies on removeBand skipping free
    // slots.
    if (result == 1)
        display->addBand (hz, sensitivityDb);
    else if (result == 2)
        for (int band = 0; band < 8; ++band)
            display->removeBand (band);
}

juce::PopupMenu SpectrumDisplay::createBandMenu (int band) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Band " + juce::String (band + 1));
    menu.addItem (1, "Enter values...");
    // The label follows the band's mode when the menu is built.
    menu.addItem (2, getBandMode (band) == 2 ? "Enable band" : "Bypass band");
    menu.addItem (3, "Reset width (Q 1.0)");
    menu.addItem (4, "Flatten (0 dB)");
    menu.addSeparator();
    menu.addItem (5, "Remove band");
    return menu;
}

void SpectrumDisplay::showBandMenu (int band)
{
    createBandMenu (band).showMenuAsync (menuOptions (*this), [display = SafePointer<SpectrumDisplay> (this), band] (int result)
    {
        bandMenuResult (result, display, band);
    });
}

void SpectrumDisplay::bandMenuResult (int result, SafePointer<SpectrumDisplay> display, int band)
{
    // The band index is checked again before it indexes the parameter arrays.
    if (display == nullptr || ! isBand (band))
        return;

    const auto b = (size_t) band;
    switch (result)
    {
        case 1: display->showBandEditor (band); break;
        case 2: display->toggleBandBypass (band); break;
        case 3: display->setInOwnGesture (display->bandQParams[b], 1.0f); break;
        case 4: display->setInOwnGesture (display->bandGainParams[b], 0.0f); break;
        case 5: display->removeBand (band); break;
        default: break;
    }
}

//==============================================================================
SpectrumDisplay::BandEditorTexts SpectrumDisplay::getBandEditorTexts (int band) const
{
    // Gain is rounded to 1 decimal and Q to 2. These texts are also the baselines applyBandEditor
    // compares against.
    const auto b = (size_t) band;
    return { frequencyToText (getParameterValue (bandFreqParams[b])),
             juce::String (getParameterValue (bandGainParams[b]), 1),
             juce::String (getParameterValue (bandQParams[b]), 2) };
}

void SpectrumDisplay::showBandEditor (int band)
{
    if (! isBand (band))
        return;

    const auto texts = getBandEditorTexts (band);
    // OK returns 1; Cancel and Escape return 0, which applyBandEditor ignores.
    auto* window = new juce::AlertWindow ("Band " + juce::String (band + 1), {}, juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("freq", texts.frequency, "Frequency (e.g. 2.5k, 800, A4, C#2)");
    window->addTextEditor ("gain", texts.gain, "Sensitivity, dB (-12 to +12)");
    window->addTextEditor ("q", texts.q, "Q (0.25 to 6)");
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The window deletes itself once dismissed, after this callback has run.
    window->enterModalState (true, juce::ModalCallbackFunction::create (
        [window, display = SafePointer<SpectrumDisplay> (this), band, texts] (int result)
        {
            applyBandEditor (result, *window, display, band, texts);
        }), true);
}

void SpectrumDisplay::applyBandEditor (int result, const juce::AlertWindow& window, SafePointer<SpectrumDisplay> display,
                                       int band, const BandEditorTexts& initialTexts)
{
    if (display == nullptr || result != 1 || ! isBand (band))
        return;

    // The fields start from rounded texts: a field left as it was must not move
    // its value to the rounded one.
    const auto edited = [&window] (const char* name, const juce::String& initialText) -> std::optional<juce::String>
    {
        const auto text = window.getTextEditorContents (name);
        // For example, Q 1.234 is shown as "1.23"; left untouched, the field gives nothing and Q
        // stays 1.234.
        if (text.trim() == initialText)
            return std::nullopt;
        return text;
    };

    auto& d = *display;
    const auto b = (size_t) band;
    // All edits land in one gesture. A field that does not parse is skipped and keeps its value.
    d.beginBandGesture (band);

    if (const auto text = edited ("freq", initialTexts.frequency))
        if (const float hz = parseFrequencyOrNote (*text); hz > 0.0f)
            setParameterValue (d.bandFreqParams[b], juce::jlimit (minBandHz, maxBandHz, hz));

    if (const auto text = edited ("gain", initialTexts.gain))
        if (const auto db = typedNumber (*text, "-+.0123456789"))
            setParameterValue (d.bandGainParams[b], juce::jlimit (-maxSensitivityDb, maxSensitivityDb, *db));

    // Minus signs are dropped from Q, so "-2" reads as 2.
    if (const auto text = edited ("q", initialTexts.q))
        if (const auto q = typedNumber (*text, ".0123456789"))
            setParameterValue (d.bandQParams[b], juce::jlimit (minQ, maxQ, *q));

    d.endBandGesture (band);
    d.repaint();
}

} // namespace qz
