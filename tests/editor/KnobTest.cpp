/*
 * Tests the knob component on its own, against one float parameter owned by a stub processor's
 * value tree state. The fixture places the knob in a parent that carries the plug-in's look and
 * feel, and reaches its slider and two labels by child index. A listener records change gestures,
 * so each test can check that drags, double-clicks, alt-clicks and typed values change the
 * parameter only inside exactly one gesture. Further tests cover the value text, typed input out
 * of range or not a number, font heights, the stacked layout at several sizes, and a knob whose
 * parameter ID is missing.
 */
#include "Knob.h"
#include "LookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// Just enough of a plug-in to own a parameter state.
class StubProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "stub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Parses typed text with getFloatValue, which reads "nan" and "inf" as such.
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    // The range runs from 0 to 100 in steps of 0.1 with a default of 60, and the text shows one
    // decimal and a percent sign, so 60 shows as "60.0 %", the text the tests compare against.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        "mix", "Mix", juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 60.0f, "%",
        juce::AudioProcessorParameter::genericParameter,
        [] (float v, int) { return juce::String (v, 1) + " %"; },
        [] (const juce::String& text) { return text.getFloatValue(); }));
    return layout;
}

// Records the parameter's change gestures and whether each value change came
// inside one.
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    // A change counts as outside a gesture when no gesture is open at that moment; every change is
    // counted in valueChanges.
    void parameterValueChanged (int, float) override { valueChangesOutsideGesture += open ? 0 : 1; ++valueChanges; }
    void parameterGestureChanged (int, bool starting) override
    {
        // open follows the latest begin or end, so it stays true while a gesture is in progress;
        // only begins are counted.
        open = starting;
        gestures += starting ? 1 : 0;
    }

    bool open = false;
    int gestures = 0;
    int valueChanges = 0;
    int valueChangesOutsideGesture = 0;
};

class KnobTest : public testing::Test
{
protected:
    // The knob inherits the look and feel from its parent; 115 by 176 with font heights of 20 is
    // also the first layout case below.
    KnobTest()
    {
        parent.setLookAndFeel (&lookAndFeel);
        parent.setBounds (0, 0, 400, 400);
        parent.addAndMakeVisible (knob);
        knob.setBounds (0, 0, 115, 176);
        knob.setFontHeights (20.0f, 20.0f);
        // The listener is added last, so the setup above records nothing.
        parameter.addListener (&gestures);
    }

    // Detaches the listener from the parameter, the knob from the parent and the look and feel
    // from the parent before the members are destroyed.
    ~KnobTest() override
    {
        parameter.removeListener (&gestures);
        parent.removeAllChildren();
        parent.setLookAndFeel (nullptr);
    }

    // These accessors rely on the knob adding its slider, name label and value label as children
    // 0, 1 and 2; another order makes the cast yield nullptr.
    juce::Slider& slider() { return *dynamic_cast<juce::Slider*> (knob.getChildComponent (0)); }
    juce::Label& nameLabel() { return *dynamic_cast<juce::Label*> (knob.getChildComponent (1)); }
    juce::Label& valueLabel() { return *dynamic_cast<juce::Label*> (knob.getChildComponent (2)); }

    // Plain value in the 0 to 100 range, converted from the parameter's normalised value.
    float plainValue() const { return parameter.convertFrom0to1 (parameter.getValue()); }

    // Builds an event aimed at the slider itself; its was-dragged flag is set whenever the
    // position differs from the press position.
    juce::MouseEvent mouseAt (juce::Point<float> position, juce::Point<float> downPosition,
                              juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &slider(), &slider(), now, downPosition, now, clicks, position != downPosition };
    }

    // Opens the label's editor, sets the text without notifying, then hides the editor keeping the
    // text, which commits it as if typed and confirmed.
    void typeIntoValueLabel (const juce::String& text)
    {
        valueLabel().showEditor();
        ASSERT_NE (valueLabel().getCurrentTextEditor(), nullptr);
        valueLabel().getCurrentTextEditor()->setText (text, false);
        valueLabel().hideEditor (false);
    }

    // Declaration order matters: the state needs the processor, the parameter is looked up in the
    // state, and the knob attaches to the state.
    StubProcessor processor;
    juce::AudioProcessorValueTreeState state { processor, nullptr, "STUB", makeLayout() };
    juce::RangedAudioParameter& parameter = *state.getParameter ("mix");
    qz::QZLookAndFeel lookAndFeel;
    juce::Component parent;
    qz::Knob knob { state, "mix", "Mix", "How much of the processed signal", false };
    GestureRecorder gestures;
};

TEST_F (KnobTest, ShowsTheParameterAndItsValueText)
{
    EXPECT_EQ (nameLabel().getText(), "Mix");
    // The default of 60 formatted by the layout's text function.
    EXPECT_EQ (valueLabel().getText(), "60.0 %");
    EXPECT_EQ (slider().getTooltip(), "How much of the processed signal");
    EXPECT_EQ (valueLabel().getTooltip(), "Double-click to type a value");
    EXPECT_DOUBLE_EQ (slider().getMaximum(), 100.0);

    parameter.setValueNotifyingHost (parameter.convertTo0to1 (25.0f));
    EXPECT_EQ (valueLabel().getText(), "25.0 %") << "a host change reaches the value text";
}

TEST_F (KnobTest, DragMovesTheParameterInsideOneGesture)
{
    // 240 px of upward drag covers the whole range, so 60 px is a quarter.
    const juce::Point<float> down { 50.0f, 50.0f };
    // The pointer moves from y 50 to -10, 60 px up; at 240 px for the full range that is a quarter
    // of 100, so 60 plus 25 gives 85.
    slider().mouseDown (mouseAt (down, down));
    slider().mouseDrag (mouseAt ({ 50.0f, 20.0f }, down));
    slider().mouseDrag (mouseAt ({ 50.0f, -10.0f }, down));
    EXPECT_TRUE (gestures.open);
    slider().mouseUp (mouseAt ({ 50.0f, -10.0f }, down));

    // The tolerance of 0.11 covers one 0.1 step of snapping.
    EXPECT_NEAR (plainValue(), 85.0f, 0.11f);
    EXPECT_EQ (valueLabel().getText(), "85.0 %");
    EXPECT_EQ (gestures.gestures, 1);
    EXPECT_FALSE (gestures.open);
    EXPECT_GT (gestures.valueChanges, 0);
    EXPECT_EQ (gestures.valueChangesOutsideGesture, 0);
}

TEST_F (KnobTest, DoubleClickAndAltClickReturnToTheDefault)
{
    // Both paths start from 3 with cleared counts and must each land on the default of 60 within a
    // single gesture.
    for (const auto useAltClick : { false, true })
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (3.0f));
        // Resets the counts and the open flag before each path.
        gestures = {};

        const juce::Point<float> at { 40.0f, 40.0f };
        if (useAltClick)
        {
            const juce::ModifierKeys altClick (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
            slider().mouseDown (mouseAt (at, at, altClick));
            slider().mouseUp (mouseAt (at, at, altClick));
        }
        else
        {
            slider().mouseDoubleClick (mouseAt (at, at, juce::ModifierKeys::leftButtonModifier, 2));
        }

        EXPECT_FLOAT_EQ (plainValue(), 60.0f) << (useAltClick ? "alt-click" : "double-click");
        EXPECT_EQ (valueLabel().getText(), "60.0 %");
        EXPECT_EQ (gestures.gestures, 1);
        EXPECT_EQ (gestures.valueChangesOutsideGesture, 0);
        EXPECT_FALSE (gestures.open);
    }
}

TEST_F (KnobTest, TypedValueSetsTheParameterInsideAGestureAndShowsItsText)
{
    struct Case { const char* typed; float expected; const char* shown; };
    const Case cases[] {
        { "40", 40.0f, "40.0 %" },
        { "12.345", 12.3f, "12.3 %" },   // snapped to the parameter's step
        { "250", 100.0f, "100.0 %" },    // beyond the range: the range's end
        { "-5", 0.0f, "0.0 %" },
    };

    // Each typed value must commit inside one closed gesture, with no value change outside it.
    for (const auto& c : cases)
    {
        gestures = {};
        typeIntoValueLabel (c.typed);

        EXPECT_NEAR (plainValue(), c.expected, 1.0e-4f) << c.typed;
        EXPECT_EQ (valueLabel().getText(), c.shown) << c.typed;
        EXPECT_EQ (gestures.gestures, 1) << c.typed;
        EXPECT_EQ (gestures.valueChangesOutsideGesture, 0) << c.typed;
        EXPECT_FALSE (gestures.open) << c.typed;
    }
}

TEST_F (KnobTest, TypedNotANumberIsIgnored)
{
    // A known value is set first, so an ignored entry must leave 40 shown.
    typeIntoValueLabel ("40");

    for (const auto* typed : { "nan", "-nan", "NaN %" })
    {
        gestures = {};
        typeIntoValueLabel (typed);

        EXPECT_FLOAT_EQ (plainValue(), 40.0f) << typed;
        EXPECT_EQ (valueLabel().getText(), "40.0 %") << typed;
        // Text read as not a number must reach the parameter neither as a value change nor as a
        // gesture.
        EXPECT_EQ (gestures.valueChanges, 0) << typed;
        EXPECT_EQ (gestures.gestures, 0) << typed;
    }

    // An infinity is a number beyond the range like any other.
    typeIntoValueLabel ("inf");
    EXPECT_FLOAT_EQ (plainValue(), 100.0f);
    typeIntoValueLabel ("-inf");
    EXPECT_FLOAT_EQ (plainValue(), 0.0f);
    // After the infinities are clamped to the range ends, the slider's own value stays finite.
    EXPECT_TRUE (std::isfinite (slider().getValue()));
}

TEST_F (KnobTest, SetFontHeightsReappliesFontsWithoutABoundsChange)
{
    // The name font is 0.86 of its height argument and the value font 0.8, so with 20 they are
    // 17.2 and 16.
    EXPECT_FLOAT_EQ (nameLabel().getFont().getHeight(), 20.0f * 0.86f);
    EXPECT_FLOAT_EQ (valueLabel().getFont().getHeight(), 20.0f * 0.8f);

    knob.setFontHeights (25.0f, 10.0f);

    EXPECT_FLOAT_EQ (nameLabel().getFont().getHeight(), 25.0f * 0.86f);
    EXPECT_FLOAT_EQ (valueLabel().getFont().getHeight(), 10.0f * 0.8f);
    // New heights resize the labels at the same knob size: the 10 px value label sits at 176 - 10
    // = 166.
    EXPECT_EQ (nameLabel().getBounds(), juce::Rectangle<int> (0, 0, 115, 25));
    EXPECT_EQ (valueLabel().getBounds(), juce::Rectangle<int> (0, 166, 115, 10));
}

// A knob size and font height, with the bounds the name label, value label and dial are expected
// to take.
struct LayoutCase
{
    int width, height;
    float fontHeight;
    juce::Rectangle<int> name, value, dial;
};

class KnobLayoutTest : public KnobTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P (KnobLayoutTest, StacksNameDialAndValue)
{
    const auto& c = GetParam();
    // The size is set before the fonts, and the bounds must come out as listed after both.
    knob.setSize (c.width, c.height);
    knob.setFontHeights (c.fontHeight, c.fontHeight);

    EXPECT_EQ (nameLabel().getBounds(), c.name);
    EXPECT_EQ (valueLabel().getBounds(), c.value);
    EXPECT_EQ (slider().getBounds(), c.dial);
}

// With 115 by 176 and 20 px labels, the dial is a 115 px square at y 30. With 113 by 91, 91 - 2 *
// 17 leaves 57, so the dial is a 57 px square at x (113 - 57) / 2 = 28. With 60 by 10, the name
// takes all 10 px and the value and dial get zero size.
INSTANTIATE_TEST_SUITE_P (Sizes, KnobLayoutTest, testing::Values (
    LayoutCase { 115, 176, 20.0f, { 0, 0, 115, 20 }, { 0, 156, 115, 20 }, { 0, 30, 115, 115 } },
    LayoutCase { 113, 91, 17.0f, { 0, 0, 113, 17 }, { 0, 74, 113, 17 }, { 28, 17, 57, 57 } },
    LayoutCase { 60, 10, 18.0f, { 0, 0, 60, 10 }, { 0, 10, 60, 0 }, { 30, 10, 0, 0 } }),
    [] (const testing::TestParamInfo<LayoutCase>& param)
    {
        // Names each case by width and height, for example "115x176".
        return std::to_string (param.param.width) + "x" + std::to_string (param.param.height);
    });

TEST (KnobWithoutParameter, StillWorksOverTheSlidersOwnRange)
{
    StubProcessor processor;
    juce::AudioProcessorValueTreeState state { processor, nullptr, "STUB", makeLayout() };
    // "nosuch" is not in the layout, so the knob has no parameter to attach to.
    qz::Knob knob { state, "nosuch", "None", "", false };
    knob.setBounds (0, 0, 100, 150);

    auto& slider = *dynamic_cast<juce::Slider*> (knob.getChildComponent (0));
    auto& valueLabel = *dynamic_cast<juce::Label*> (knob.getChildComponent (2));

    // With no parameter the slider has no default to return to, yet its value label still follows
    // it.
    EXPECT_FALSE (slider.isDoubleClickReturnEnabled());
    slider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (valueLabel.getText(), slider.getTextFromValue (7.0));
}

} // namespace
