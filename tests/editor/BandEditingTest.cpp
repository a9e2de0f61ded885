/*
 * Drives SpectrumDisplay's mouse, wheel, keyboard, menu and dialog handlers directly with
 * hand-built events, then checks both the band and cut values that result and how they reached the
 * host. A GestureRecorder listens to every processor parameter. Each test can then require that
 * exactly the expected parameters went through one begin/end gesture, were set only inside it, and
 * that nothing else moved. The fixture builds a fresh processor, display and recorder for each
 * test, so no case sees another test's state.
 */
#include "MessageLoop.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "SpectrumDisplay.h"
#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>

using qz::SpectrumDisplay;

namespace
{
using Mods = juce::ModifierKeys;
// Each constant carries button and key flags together; in these tests shift selects fine mode,
// ctrl Q editing and alt the axis lock or the bypass click.
const Mods left (Mods::leftButtonModifier);
const Mods right (Mods::rightButtonModifier);
const Mods leftShift (Mods::leftButtonModifier | Mods::shiftModifier);
const Mods leftCtrl (Mods::leftButtonModifier | Mods::ctrlModifier);
const Mods leftAlt (Mods::leftButtonModifier | Mods::altModifier);

// Every value change and change gesture on the processor's parameters, by ID.
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    // The parameter list is kept so the destructor removes the listener from exactly the
    // parameters it was added to.
    explicit GestureRecorder (juce::AudioProcessor& processor) : parameters (processor.getParameters())
    {
        for (auto* parameter : parameters)
            parameter->addListener (this);
    }

    ~GestureRecorder() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    // Empties the records but keeps open, so a gesture begun before clearing can still end without
    // failing the test.
    void clear()
    {
        gestures.clear();
        changed.clear();
        setOutsideGesture.clear();
    }

    std::map<std::string, int> gestures;     // completed begin/end pairs
    std::set<std::string> changed;            // parameters that were set
    std::set<std::string> setOutsideGesture;  // set while none of their gestures was open
    // IDs whose gesture has begun and not ended; a second begin, or an end while not open, fails
    // the running test.
    std::set<std::string> open;

private:
    // Every parameter must be ranged, since the reference cast throws std::bad_cast otherwise.
    std::string idOf (int index) const
    {
        return dynamic_cast<juce::RangedAudioParameter&> (*parameters[index]).paramID.toStdString();
    }

    // A change counts as outside a gesture when no gesture for that same ID is open, even if
    // another parameter's is.
    void parameterValueChanged (int index, float) override
    {
        const auto id = idOf (index);
        changed.insert (id);
        if (open.count (id) == 0)
            setOutsideGesture.insert (id);
    }

    // Only an end completes a gesture, so a begin without an end shows up in open and never in
    // gestures.
    void parameterGestureChanged (int index, bool starting) override
    {
        const auto id = idOf (index);
        if (starting)
        {
            EXPECT_EQ (open.count (id), 0u) << id << " opened twice";
            open.insert (id);
        }
        else
        {
            EXPECT_EQ (open.erase (id), 1u) << id << " closed without being opened";
            ++gestures[id];
        }
    }

    juce::Array<juce::AudioProcessorParameter*> parameters;
};

std::string id (const juce::String& parameterID)
{
    return parameterID.toStdString();
}

// The band's frequency, gain and Q IDs, without its mode; the tests write mode IDs out as
// one-based names, e.g. band index 2 is "b3mode".
std::set<std::string> bandIDs (int band)
{
    const auto b = (size_t) band;
    return { id (ParamIDs::bandFreq[b]), id (ParamIDs::bandGain[b]), id (ParamIDs::bandQ[b]) };
}

// Union of two ID sets, used to add a band's mode ID to its other three.
std::set<std::string> operator+ (std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert (b.begin(), b.end());
    return a;
}

class BandEditingTest : public ::testing::Test
{
protected:
    // Every test starts with band index 2 on at 600 Hz, 0 dB, Q 1; clearing the recorder
    // afterwards keeps these setup writes out of every check.
    BandEditingTest()
    {
        display.setSize (1020, 420);
        setBand (2, 600.0f, 0.0f, 1.0f, 1);
        recorder.clear();
    }

    float plain (const juce::String& parameterID) const
    {
        return SpectrumDisplay::getParameterValue (display.findParameter (parameterID));
    }

    // The leading :: calls the free helpers of the same name; without it these members would call
    // themselves.
    void setPlain (const juce::String& parameterID, float value) { ::setPlain (display, parameterID, value); }
    void setBand (int band, float hz, float gainDb, float q, int mode) { ::setBand (display, band, hz, gainDb, q, mode); }

    struct BandValues
    {
        float hz, gainDb, q;
        int mode;
    };

    // Mode is rounded because the parameter holds a float; the tests use 0 for off, 1 for on and 2
    // for bypassed.
    BandValues band (int b) const
    {
        return { plain (ParamIDs::bandFreq[(size_t) b]), plain (ParamIDs::bandGain[(size_t) b]),
                 plain (ParamIDs::bandQ[(size_t) b]), juce::roundToInt (plain (ParamIDs::bandMode[(size_t) b])) };
    }

    // The event's mouse-down position and time are the same point and now, with click count 1;
    // dragged marks it as movement after a press.
    juce::MouseEvent at (juce::Point<float> position, Mods mods = left, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &display, &display, now, position, now, 1, dragged };
    }

    // A whole drag in one step: press, a single move to the end point, release.
    void drag (juce::Point<float> from, juce::Point<float> to, Mods mods = left)
    {
        display.mouseDown (at (from, mods));
        display.mouseDrag (at (to, mods, true));
        display.mouseUp (at (to, mods, true));
    }

    juce::Point<float> handle (int h) const { return display.getHandlePosition (h); }

    // Each named parameter went through exactly one change gesture, was set
    // only inside it, and nothing else changed.
    void expectOneGestureEach (const std::set<std::string>& ids)
    {
        // Comparing the whole map also fails on a gesture for an unnamed parameter or a second
        // gesture for a named one; a named parameter need not change value, only have had its
        // gesture.
        std::map<std::string, int> once;
        for (const auto& i : ids)
            once[i] = 1;
        EXPECT_EQ (recorder.gestures, once);
        EXPECT_TRUE (recorder.setOutsideGesture.empty());
        EXPECT_TRUE (recorder.open.empty());
        for (const auto& c : recorder.changed)
            EXPECT_EQ (ids.count (c), 1u) << c << " changed";
    }

    // Unlike expectOneGestureEach, this does not look at gestures left open.
    void expectNoChange()
    {
        EXPECT_TRUE (recorder.changed.empty());
        EXPECT_TRUE (recorder.gestures.empty());
    }

    // Declared in this order so display and recorder are built on a live processor and destroyed
    // before it, the recorder first, removing its listeners while the parameters still exist.
    QZSpectralProcessor processor;
    SpectrumDisplay display { processor };
    GestureRecorder recorder { processor };
};

//==============================================================================
TEST_F (BandEditingTest, DragMovesABandByTheMappedAmounts)
{
    // The plot's width spans a frequency factor of 1000, so each pixel multiplies the frequency by
    // 1000^(1/width); the pixelsPerDb formula has 24 dB take 0.36 of the plot's height.
    const float width = display.plotArea.getWidth();
    const float pixelsPerDb = 0.36f * display.plotArea.getHeight() / 24.0f;
    const auto frequencyAfter = [width] (float pixels) { return 600.0f * std::pow (1000.0f, pixels / width); };

    // Shift moves a quarter as far: 80 px right counts as 20, 40 px up as 10. Ctrl makes vertical
    // movement change Q only: 58 px up gives exp(0.012 × 58) ≈ 2.01, 232 px down with shift counts
    // as 58, giving ≈ 0.50. Limits are Q 6, 20–20000 Hz and ±12 dB.
    struct Case { const char* name; juce::Point<float> move; Mods mods; float hz, gainDb, q; };
    const Case cases[] {
        { "plain", { 80.0f, -40.0f }, left, frequencyAfter (80.0f), 40.0f / pixelsPerDb, 1.0f },
        { "fine", { 80.0f, -40.0f }, leftShift, frequencyAfter (20.0f), 10.0f / pixelsPerDb, 1.0f },
        { "Q up", { 30.0f, -58.0f }, leftCtrl, 600.0f, 0.0f, std::exp (0.012f * 58.0f) },
        { "Q down, fine", { 0.0f, 232.0f }, leftCtrl.withFlags (Mods::shiftModifier), 600.0f, 0.0f, std::exp (-0.012f * 58.0f) },
        { "Q at its top", { 0.0f, -1000.0f }, leftCtrl, 600.0f, 0.0f, 6.0f },
        { "past top left", { -2000.0f, -2000.0f }, left, 20.0f, 12.0f, 1.0f },
        { "past bottom right", { 2000.0f, 2000.0f }, left, 20000.0f, -12.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case resets the band and the record, so no case depends on the one before.
        setBand (2, 600.0f, 0.0f, 1.0f, 1);
        recorder.clear();

        const auto start = handle (2);
        drag (start, start + c.move, c.mods);

        const auto result = band (2);
        EXPECT_NEAR (result.hz, c.hz, c.hz * 1.0e-3f);
        EXPECT_NEAR (result.gainDb, c.gainDb, 0.051f);
        EXPECT_NEAR (result.q, c.q, c.q * 1.0e-3f);
        // A drag never gestures the mode; releasing ends the drag (dragIndex -1) and leaves the
        // band selected.
        EXPECT_EQ (result.mode, 1);
        expectOneGestureEach (bandIDs (2));
        EXPECT_EQ (display.dragIndex, -1);
        EXPECT_EQ (display.selectedBand, 2);
    }
}

TEST_F (BandEditingTest, FineModeSwitchedMidDragContinuesWithoutAJump)
{
    const auto start = handle (2);
    const auto hzAfter = [&] (float pixels) { return 600.0f * std::pow (1000.0f, pixels / display.plotArea.getWidth()); };

    // Trace: 40 px plain gives hzAfter(40); pressing shift at the same point keeps it; 40 px more
    // in fine mode adds 10 (50); releasing shift and moving 20 px plain adds 20 (70).
    display.mouseDown (at (start));
    display.mouseDrag (at (start + juce::Point<float> (40.0f, 0.0f), left, true));
    EXPECT_NEAR (band (2).hz, hzAfter (40.0f), 0.5f);

    display.mouseDrag (at (start + juce::Point<float> (40.0f, 0.0f), leftShift, true));
    EXPECT_NEAR (band (2).hz, hzAfter (40.0f), 0.5f);
    display.mouseDrag (at (start + juce::Point<float> (80.0f, 0.0f), leftShift, true));
    EXPECT_NEAR (band (2).hz, hzAfter (50.0f), 0.5f);

    display.mouseDrag (at (start + juce::Point<float> (80.0f, 0.0f), left, true));
    display.mouseDrag (at (start + juce::Point<float> (100.0f, 0.0f), left, true));
    display.mouseUp (at (start + juce::Point<float> (100.0f, 0.0f), left, true));
    EXPECT_NEAR (band (2).hz, hzAfter (70.0f), 0.5f);
    // There is no vertical movement, so gain stays 0, and every modifier switch falls within the
    // one set of gestures.
    EXPECT_NEAR (band (2).gainDb, 0.0f, 0.051f);
    expectOneGestureEach (bandIDs (2));
}

TEST_F (BandEditingTest, AltLocksTheAxisOrClickSwitchesBypass)
{
    const auto start = handle (2);
    // The first step is mostly horizontal (30 px across, 3 down), so the later 60 px downward
    // leaves gain at 0 while the frequency still rises.
    display.mouseDown (at (start, leftAlt));
    display.mouseDrag (at (start + juce::Point<float> (30.0f, 3.0f), leftAlt, true));
    display.mouseDrag (at (start + juce::Point<float> (30.0f, 60.0f), leftAlt, true));
    display.mouseUp (at (start + juce::Point<float> (30.0f, 60.0f), leftAlt, true));
    EXPECT_GT (band (2).hz, 650.0f);
    EXPECT_NEAR (band (2).gainDb, 0.0f, 0.051f);
    EXPECT_EQ (band (2).mode, 1); // a drag never toggles
    expectOneGestureEach (bandIDs (2));

    // An alt click with no movement switches the mode from 1 to 2 and back, gesturing the mode as
    // well as the band's other three parameters.
    for (const int expectedMode : { 2, 1 })
    {
        recorder.clear();
        display.mouseDown (at (handle (2), leftAlt));
        display.mouseUp (at (handle (2), leftAlt));
        EXPECT_EQ (band (2).mode, expectedMode);
        expectOneGestureEach (bandIDs (2) + std::set<std::string> { "b3mode" });
    }
}

TEST_F (BandEditingTest, CutHandlesDragWithinTheirRanges)
{
    const auto x = [this] (float hz) { return display.frequencyToX (hz); };
    const auto p = display.plotArea;

    // Handle 8 is the low cut and 9 the high cut. Each drag also moves 40 px down, which the cuts
    // ignore; values clamp to 20–2000 Hz and 1000–22000 Hz.
    struct Case { int handle; float toX; Mods mods; const char* parameter; float expected; };
    const Case cases[] {
        { 8, x (1000.0f), left, "lowcut", 1000.0f },
        { 8, x (1000.0f), leftShift, "lowcut", 1000.0f }, // no fine mode on cuts
        { 8, x (5000.0f), left, "lowcut", 2000.0f },      // the parameter's top
        { 8, p.getX() + 5.0f, left, "lowcut", 20.0f },    // "Off"
        { 8, -500.0f, left, "lowcut", 20.0f },
        { 9, x (3000.0f), left, "highcut", 3000.0f },
        { 9, x (500.0f), left, "highcut", 1000.0f },      // the parameter's bottom
        { 9, p.getRight() - 5.0f, left, "highcut", 22000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + " to " + juce::String (c.toX));
        // Both cuts start each case wide open, and after a cut drag no band is selected.
        setPlain (ParamIDs::lowcut, 20.0f);
        setPlain (ParamIDs::highcut, 22000.0f);
        recorder.clear();

        const auto start = handle (c.handle);
        drag (start, { c.toX, start.y + 40.0f }, c.mods);
        EXPECT_NEAR (plain (c.parameter), c.expected, c.expected * 1.0e-3f);
        expectOneGestureEach ({ c.parameter });
        EXPECT_EQ (display.selectedBand, -1);
    }
}

TEST_F (BandEditingTest, DoubleClicksAddRemoveAndSwitchOff)
{
    const auto p = display.plotArea;
    // A point in the plot away from every handle: 2000 Hz at 6 dB.
    const juce::Point<float> empty { display.frequencyToX (2000.0f), display.sensitivityToY (6.0f) };

    // Neither a right-button double-click nor one on the heat strip adds a band.
    display.mouseDoubleClick (at (empty, right));
    display.mouseDoubleClick (at ({ display.frequencyToX (2000.0f), display.heatStrip.getCentreY() }));
    expectNoChange();

    // A left double-click there fills band index 0 at the clicked frequency and gain, with Q 1,
    // mode 1 and the new band selected.
    display.mouseDoubleClick (at (empty));
    const auto added = band (0);
    EXPECT_NEAR (added.hz, 2000.0f, 2.0f);
    EXPECT_NEAR (added.gainDb, 6.0f, 0.051f);
    EXPECT_EQ (added.q, 1.0f);
    EXPECT_EQ (added.mode, 1);
    EXPECT_EQ (display.selectedBand, 0);
    expectOneGestureEach (bandIDs (0) + std::set<std::string> { "b1mode" });

    recorder.clear();
    // Double-clicking its handle removes it: mode 0, gain 0 and frequency back to 60 Hz, band 0's
    // resting value (band 1 rests at 150, band 2 at 300, band 5 at 2500 below).
    display.mouseDoubleClick (at (handle (0)));
    const auto removed = band (0);
    EXPECT_EQ (removed.mode, 0);
    EXPECT_NEAR (removed.hz, 60.0f, 0.01f);
    EXPECT_EQ (removed.gainDb, 0.0f);
    EXPECT_EQ (display.selectedBand, -1);
    expectOneGestureEach (bandIDs (0) + std::set<std::string> { "b1mode" });

    setPlain (ParamIDs::lowcut, 300.0f);
    recorder.clear();
    // On a cut handle a double-click resets the cut to 20 Hz, its off value.
    display.mouseDoubleClick (at (handle (8)));
    EXPECT_EQ (plain (ParamIDs::lowcut), 20.0f);
    expectOneGestureEach ({ "lowcut" });

    // A ninth band is refused with a notice.
    for (int b = 0; b < 8; ++b)
        setBand (b, 100.0f * (float) (b + 1), 0.0f, 1.0f, b == 5 ? 2 : 1);
    // Band 5 is bypassed (mode 2) yet still counts as in use; the refusal changes nothing and sets
    // messageTime to 2.5.
    recorder.clear();
    display.mouseDoubleClick (at ({ p.getRight() - 30.0f, p.getBottom() - 10.0f }));
    expectNoChange();
    EXPECT_EQ (display.message, "All 8 bands are in use: remove one first (double-click it)");
    EXPECT_EQ (display.messageTime, 2.5f);
}

TEST_F (BandEditingTest, DisplayMenuAddsAndRemovesAllBands)
{
    // The static menu handlers take a SafePointer; the empty pointer below shows that a result
    // arriving after the display is gone does nothing.
    SpectrumDisplay::SafePointer<SpectrumDisplay> safe (&display);

    // Result 1 adds a band at the given point; (5, 30) clamps to 20 Hz and the top gain of 12 dB.
    SpectrumDisplay::displayMenuResult (1, safe, 5.0f, 30.0f); // a point outside the plot: clamped
    EXPECT_EQ (band (0).mode, 1);
    EXPECT_NEAR (band (0).hz, 20.0f, 0.01f);
    EXPECT_EQ (band (0).gainDb, 12.0f);
    EXPECT_EQ (display.selectedBand, 0);
    expectOneGestureEach (bandIDs (0) + std::set<std::string> { "b1mode" });

    // Band 0 is switched off again, and the bands are set up as on (1), off (2, 7) and bypassed
    // (5).
    setPlain (ParamIDs::bandMode[0], 0.0f);
    setBand (1, 700.0f, 4.0f, 2.0f, 1);
    setBand (2, 600.0f, 0.0f, 1.0f, 0);
    setBand (5, 3300.0f, -5.0f, 0.5f, 2);
    setBand (7, 9000.0f, 2.0f, 3.0f, 0); // off: kept as it is
    recorder.clear();
    // Result 2 removes every band that is on or bypassed, returning each to its resting frequency
    // with gain 0 and Q 1; off bands keep their values.
    SpectrumDisplay::displayMenuResult (2, safe, 1000.0f, 0.0f);
    for (const auto& [b, hz] : { std::pair { 1, 150.0f }, { 5, 2500.0f } })
    {
        EXPECT_EQ (band (b).mode, 0);
        EXPECT_NEAR (band (b).hz, hz, 0.01f);
        EXPECT_EQ (band (b).gainDb, 0.0f);
        EXPECT_NEAR (band (b).q, 1.0f, 1.0e-4f);
    }
    EXPECT_NEAR (band (7).hz, 9000.0f, 1.0f);
    expectOneGestureEach (bandIDs (1) + bandIDs (5) + std::set<std::string> { "b2mode", "b6mode" });

    recorder.clear();
    // Result 0 (menu dismissed) and an empty display pointer both leave everything alone.
    SpectrumDisplay::displayMenuResult (0, safe, 1000.0f, 0.0f);
    SpectrumDisplay::displayMenuResult (1, {}, 1000.0f, 0.0f);
    expectNoChange();
}

TEST_F (BandEditingTest, BandMenuActionsEachTakeOneGesture)
{
    SpectrumDisplay::SafePointer<SpectrumDisplay> safe (&display);
    setBand (2, 600.0f, 5.0f, 3.0f, 1);

    // The menu is rebuilt on each call, so its item texts follow the band's current mode.
    const auto itemText = [this] (int itemID)
    {
        const auto menu = display.createBandMenu (2); // the iterator only refers to it
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == itemID)
                return it.getItem().text;
        return juce::String();
    };
    EXPECT_EQ (itemText (2), "Bypass band");

    // The cases run in order on one band and build on each other: bypass, enable, reset Q (gain
    // stays 5), reset gain, then remove.
    struct Case { int result; std::set<std::string> gestured; std::function<void()> check; };
    const Case cases[] {
        { 2, { "b3mode" }, [&] { EXPECT_EQ (band (2).mode, 2); EXPECT_EQ (itemText (2), "Enable band"); } },
        { 2, { "b3mode" }, [&] { EXPECT_EQ (band (2).mode, 1); } },
        { 3, { "b3q" }, [&] { EXPECT_NEAR (band (2).q, 1.0f, 1.0e-4f); EXPECT_EQ (band (2).gainDb, 5.0f); } },
        { 4, { "b3gain" }, [&] { EXPECT_EQ (band (2).gainDb, 0.0f); } },
        { 5, bandIDs (2) + std::set<std::string> { "b3mode" }, [&] { EXPECT_EQ (band (2).mode, 0); EXPECT_NEAR (band (2).hz, 300.0f, 0.01f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        recorder.clear();
        SpectrumDisplay::bandMenuResult (c.result, safe, 2);
        c.check();
        expectOneGestureEach (c.gestured);
    }

    recorder.clear();
    SpectrumDisplay::bandMenuResult (0, safe, 2);
    SpectrumDisplay::bandMenuResult (5, {}, 2);
    expectNoChange();
}

TEST_F (BandEditingTest, RightClickOpensTheMenuOfWhatIsUnderIt)
{
    // Closes any open menu and lets it go; its result 0 changes nothing.
    const auto menuWasOpen = []
    {
        const bool open = juce::PopupMenu::dismissAllActiveMenus();
        dispatchPendingMessages();
        return open;
    };

    // A right press on a band handle selects that band and opens its menu; on the high-cut handle
    // (9) no menu opens, and on the heat strip one does.
    display.mouseDown (at (handle (2), right));
    EXPECT_EQ (display.selectedBand, 2);
    EXPECT_TRUE (menuWasOpen());

    display.mouseDown (at (handle (9), right));
    EXPECT_FALSE (menuWasOpen());

    display.mouseDown (at ({ display.frequencyToX (1000.0f), display.heatStrip.getCentreY() }, right));
    EXPECT_TRUE (menuWasOpen());
    expectNoChange();
}

TEST_F (BandEditingTest, WheelChangesOnlyTheQOfTheBandUnderTheMouse)
{
    struct Case { Mods mods; bool reversed; float factor; };
    // Each case scrolls 0.5 over band 2: Q becomes exp(1.2 × 0.5) ≈ 1.82, with shift exp(0.3 ×
    // 0.5) ≈ 1.16, and when reversed exp(−0.6) ≈ 0.55.
    const Case cases[] { { Mods(), false, 1.2f }, { Mods (Mods::shiftModifier), false, 0.3f }, { Mods(), true, -1.2f } };
    for (const auto& c : cases)
    {
        setPlain (ParamIDs::bandQ[2], 1.0f);
        recorder.clear();
        // The point is 5 px off the handle and still counts as over the band; the wheel fields are
        // deltaX, deltaY, isReversed, isSmooth, isInertial.
        display.mouseWheelMove (at (handle (2) + juce::Point<float> (5.0f, 5.0f), c.mods), { 0.0f, 0.5f, c.reversed, false, false });
        EXPECT_NEAR (band (2).q, std::exp (c.factor * 0.5f), 1.0e-3f);
        expectOneGestureEach ({ "b3q" });
    }

    recorder.clear();
    // Over an empty part of the plot (5 kHz, −10 dB) the wheel changes nothing.
    display.mouseWheelMove (at ({ display.frequencyToX (5000.0f), display.sensitivityToY (-10.0f) }), { 0.0f, 0.5f, false, false, false });
    expectNoChange();

    // During a drag of the band the wheel acts on it from anywhere, inside the drag's gestures.
    setPlain (ParamIDs::bandQ[2], 1.0f);
    recorder.clear();
    display.mouseDown (at (handle (2)));
    // −0.5 × 1.2 gives Q = exp(−0.6) ≈ 0.55, and only the band's three drag gestures are recorded,
    // none of them for the mode.
    display.mouseWheelMove (at ({ 500.0f, 100.0f }), { 0.0f, -0.5f, false, false, false });
    display.mouseUp (at (handle (2)));
    EXPECT_NEAR (band (2).q, std::exp (-0.6f), 1.0e-3f);
    expectOneGestureEach (bandIDs (2));
}

TEST_F (BandEditingTest, DeleteRemovesTheSelectedBandAndEscapeDeselects)
{
    const juce::KeyPress deleteKey (juce::KeyPress::deleteKey), escape (juce::KeyPress::escapeKey);
    // With no band selected, Delete is not handled.
    EXPECT_FALSE (display.keyPressed (deleteKey));

    // A click selects band 2; Shift+Delete is not taken, Escape deselects, and a second Escape
    // with nothing selected is not handled.
    display.mouseDown (at (handle (2)));
    display.mouseUp (at (handle (2)));
    recorder.clear();
    EXPECT_FALSE (display.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, Mods::shiftModifier, 0)));
    EXPECT_TRUE (display.keyPressed (escape));
    EXPECT_EQ (display.selectedBand, -1);
    EXPECT_FALSE (display.keyPressed (escape));
    expectNoChange();

    display.mouseDown (at (handle (2)));
    display.mouseUp (at (handle (2)));
    recorder.clear();
    // Backspace acts like Delete: the band is removed, gestured with its mode, and deselected.
    EXPECT_TRUE (display.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (band (2).mode, 0);
    EXPECT_EQ (display.selectedBand, -1);
    expectOneGestureEach (bandIDs (2) + std::set<std::string> { "b3mode" });

    // The selection names a band that is off by now.
    display.selectedBand = 2;
    // Delete is refused for a selected band whose mode is 0.
    EXPECT_FALSE (display.keyPressed (deleteKey));
}

//==============================================================================
TEST_F (BandEditingTest, BandDialogChangesOnlyTheFieldsThatWereEdited)
{
    // A band dragged to values the dialog's texts round: 2.83 kHz and Q 0.25.
    setBand (2, 2834.0f, 3.3f, 0.254f, 1);
    const auto before = band (2);
    recorder.clear();

    // The editor is a modal AlertWindow titled with the one-based band number, found here through
    // the modal manager; its fields show rounded texts.
    display.showBandEditor (2);
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    auto* window = dynamic_cast<juce::AlertWindow*> (modal);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Band 3");
    EXPECT_EQ (window->getTextEditorContents ("freq"), "2.83 kHz");
    EXPECT_EQ (window->getTextEditorContents ("gain"), "3.3");
    EXPECT_EQ (window->getTextEditorContents ("q"), "0.25");

    // Only the gain text is edited, and exit code 1 applies the dialog.
    window->getTextEditor ("gain")->setText ("-4.5");
    juce::Component::SafePointer<juce::Component> open (window);
    window->exitModalState (1);
    runMessageLoopUntil ([&] { return open == nullptr; }); // deleted once dismissed

    // Frequency and Q keep their exact 2834 and 0.254 rather than the rounded texts, yet all three
    // parameters are gestured.
    EXPECT_EQ (band (2).hz, before.hz);
    EXPECT_EQ (band (2).q, before.q);
    EXPECT_NEAR (band (2).gainDb, -4.5f, 1.0e-4f);
    expectOneGestureEach (bandIDs (2));
}

TEST_F (BandEditingTest, BandDialogTakesTypedTextSafely)
{
    const auto digits = juce::String::repeatedString ("9", 100000);
    constexpr float same = -1.0f; // the value before the dialog

    // A9, five octaves above A4 at 440 Hz, reads 440 × 32 = 14080 Hz, and lowercase c10 reads
    // likewise; C11 and all out-of-range values clamp to 20–20000 Hz, ±12 dB and Q 0.25–6.
    struct Case { juce::String freq, gain, q; float expectedHz, expectedGainDb, expectedQ; };
    const Case cases[] {
        { "5", {}, {}, 20.0f, same, same },
        { "A9", {}, {}, 14080.0f, same, same },
        { "c10", {}, {}, 16744.04f, same, same },
        { "C11", {}, {}, 20000.0f, same, same },
        { "2.5k", "+20", "-3", 2500.0f, 12.0f, 3.0f },
        { "800 Hz", "-3.5 dB", "0", 800.0f, -3.5f, 0.25f },
        { "1e3", "1.5.5", "100", same, 1.5f, 6.0f },
        { "garbage", "abc", "x", same, same, same },
        { "", "", "", same, same, same },
        { "nan", "nan", "inf", same, same, same },
        { digits, digits, digits, 20000.0f, 12.0f, 6.0f }, // huge numbers, clamped
        { "0", "-", ".", same, 0.0f, 0.25f }, // a lone sign or point reads 0, then clamped
    };

    // A dialog built here and never shown, with the three field names the handler reads, so each
    // case is applied at once.
    juce::AlertWindow window ("Band 3", {}, juce::MessageBoxIconType::NoIcon);
    for (const char* name : { "freq", "gain", "q" })
        window.addTextEditor (name, {});

    for (const auto& c : cases)
    {
        // The trace is cut to 60 characters to keep the 100000-digit row readable.
        SCOPED_TRACE ((c.freq + " | " + c.gain + " | " + c.q).substring (0, 60));
        setBand (2, 2834.0f, 3.3f, 0.254f, 0);
        const auto before = band (2);
        window.getTextEditor ("freq")->setText (c.freq);
        window.getTextEditor ("gain")->setText (c.gain);
        window.getTextEditor ("q")->setText (c.q);
        recorder.clear();

        // Result 1 applies the typed fields; the last argument holds the texts the dialog would
        // have opened with for band 2.
        SpectrumDisplay::applyBandEditor (1, window, &display, 2, display.getBandEditorTexts (2));

        const auto after = band (2);
        const auto expected = [] (float value, float valueBefore) { return value == same ? valueBefore : value; };
        EXPECT_NEAR (after.hz, expected (c.expectedHz, before.hz), 0.02f);
        EXPECT_NEAR (after.gainDb, expected (c.expectedGainDb, before.gainDb), 1.0e-4f);
        EXPECT_NEAR (after.q, expected (c.expectedQ, before.q), 1.0e-4f);
        EXPECT_EQ (after.mode, 0); // entering values never switches a band on
        // All three band parameters are gestured even when a row changes none of their values.
        expectOneGestureEach (bandIDs (2));
    }

    // Cancelled, or the display gone: nothing happens.
    window.getTextEditor ("q")->setText ("4");
    recorder.clear();
    SpectrumDisplay::applyBandEditor (0, window, &display, 2, display.getBandEditorTexts (2));
    SpectrumDisplay::applyBandEditor (1, window, {}, 2, display.getBandEditorTexts (2));
    expectNoChange();
}

} // namespace
