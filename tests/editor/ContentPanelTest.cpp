/*
 * Checks that the editor's content panel and the processor's parameters stay in step in both
 * directions. Each knob slider, the tilt slider, each combo box and each toggle button is driven
 * as a user would, then its parameter is set as a host would, and the other side is read back.
 * Further tests cover the tilt value label and the grey bypassed look, both as an effect on every
 * child and in a rendered snapshot. They also check that a second editor opened on the same
 * processor shares the bypass state.
 */
#include "EditorTestSupport.h"

#include "Parameters.h"

namespace
{
// Returns the first Slider among the knob's direct children, or nullptr when there is none, which
// the binding test asserts against before using it.
juce::Slider* sliderOf (qz::Knob& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            return slider;

    return nullptr;
}

// Members initialise in declaration order after the base's processor, so the editor is built on
// that processor and content is bound only once the editor exists.
class ContentPanelTest : public EditorTest
{
protected:
    QZSpectralEditor editor { processor };
    qz::EditorContent& content = *editor.getContent();
};
} // namespace

TEST_F (ContentPanelTest, EverySliderAndParameterFollowEachOther)
{
    // Knob sliders are found inside each knob, while the tilt slider is a direct member of the
    // panel; each is paired with the parameter ID it should follow.
    const std::pair<juce::Slider*, juce::String> bindings[] = {
        { sliderOf (content.depthKnob), ParamIDs::depth },
        { sliderOf (content.sharpnessKnob), ParamIDs::sharpness },
        { sliderOf (content.selectivityKnob), ParamIDs::selectivity },
        { sliderOf (content.rangeKnob), ParamIDs::range },
        { sliderOf (content.focusKnob), ParamIDs::focus },
        { sliderOf (content.densityKnob), ParamIDs::density },
        { sliderOf (content.earWeightKnob), ParamIDs::perceptual },
        { sliderOf (content.transientsKnob), ParamIDs::transient },
        { sliderOf (content.squealKnob), ParamIDs::squeal },
        { sliderOf (content.protectKnob), ParamIDs::protect },
        { sliderOf (content.attackKnob), ParamIDs::attack },
        { sliderOf (content.releaseKnob), ParamIDs::release },
        { sliderOf (content.mixKnob), ParamIDs::mix },
        { sliderOf (content.outputKnob), ParamIDs::output },
        { &content.tiltSlider, ParamIDs::tilt },
    };

    for (const auto& [slider, id] : bindings)
    {
        SCOPED_TRACE (id);
        ASSERT_NE (slider, nullptr);
        auto& p = parameter (id);

        // The user moves the control.
        const auto moved = p.convertFrom0to1 (0.3f);
        // Synchronous notification lets the slider write the parameter before the check, so no
        // message loop has to run.
        slider->setValue (moved, juce::sendNotificationSync);
        // The tolerance scales with the parameter's plain range: a range of 0 to 100 allows 0.1.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), moved, 1e-3 * (p.getNormalisableRange().getRange().getLength()));

        // The host automates the parameter.
        p.setValueNotifyingHost (0.8f);
        EXPECT_NEAR (slider->getValue(), p.convertFrom0to1 (0.8f), 1e-3 * (p.getNormalisableRange().getRange().getLength()));
    }
}

TEST_F (ContentPanelTest, SelectorsAndSwitchesAndTheirParametersFollowEachOther)
{
    const std::pair<juce::ComboBox*, juce::String> selectors[] = {
        { &content.qualityBox, ParamIDs::quality },
        { &content.stereoBox, ParamIDs::stereo },
    };

    for (const auto& [box, id] : selectors)
    {
        SCOPED_TRACE (id);
        auto& p = parameter (id);
        // Items are counted from zero, so with three items last is 2 and the parameter must have
        // exactly three steps.
        const int last = box->getNumItems() - 1;
        ASSERT_EQ (last + 1, p.getNumSteps());

        box->setSelectedItemIndex (last, juce::sendNotificationSync);
        // The plain value is read back as an item index; rounding absorbs float error from the
        // normalised conversion.
        EXPECT_EQ (juce::roundToInt (p.convertFrom0to1 (p.getValue())), last);

        // Plain value 1 is the second choice, so the box should move to index 1 and show the same
        // text the parameter reports.
        p.setValueNotifyingHost (p.convertTo0to1 (1.0f));
        EXPECT_EQ (box->getSelectedItemIndex(), 1);
        EXPECT_EQ (box->getText(), p.getCurrentValueAsText());
    }

    const std::pair<juce::Button*, juce::String> switches[] = {
        { &content.sidechainButton, ParamIDs::sidechain },
        { &content.deltaButton, ParamIDs::delta },
        { &content.bypassButton, ParamIDs::bypass },
    };

    for (const auto& [button, id] : switches)
    {
        SCOPED_TRACE (id);
        auto& p = parameter (id);
        // The state before any click is read first, so the checks hold whatever the switch's
        // default is.
        const bool before = p.getValue() > 0.5f;

        click (*button);
        EXPECT_EQ (p.getValue() > 0.5f, ! before);
        EXPECT_EQ (button->getToggleState(), ! before);
        click (*button);
        EXPECT_EQ (p.getValue() > 0.5f, before);

        // The opposite of the starting state is set from the host side to see the button follow
        // without a click.
        p.setValueNotifyingHost (before ? 0.0f : 1.0f);
        EXPECT_EQ (button->getToggleState(), ! before);
    }
}

TEST_F (ContentPanelTest, TiltReadOutFollowsTheSliderFromUserAndHost)
{
    auto& tilt = parameter (ParamIDs::tilt);

    tilt.setValueNotifyingHost (tilt.convertTo0to1 (3.0f));
    EXPECT_EQ (content.tiltValueLabel.getText(), tilt.getCurrentValueAsText());

    // The label must match after a slider move as well as after a host change, and it must use the
    // slider's own text formatting of -2.
    content.tiltSlider.setValue (-2.0, juce::sendNotificationSync);
    EXPECT_EQ (content.tiltValueLabel.getText(), tilt.getCurrentValueAsText());
    EXPECT_EQ (content.tiltValueLabel.getText(), content.tiltSlider.getTextFromValue (-2.0));
}

TEST_F (ContentPanelTest, BypassGreysOutEveryChildAndItsRemovalRestoresThemAtOnce)
{
    // Counts the panel's direct children that carry a component effect; zero means the normal
    // look.
    auto effectsOn = [this]
    {
        int count = 0;
        for (auto* child : content.getChildren())
            count += child->getComponentEffect() != nullptr ? 1 : 0;
        return count;
    };

    EXPECT_FALSE (content.isBypassedLook());
    EXPECT_EQ (effectsOn(), 0);

    parameter (ParamIDs::bypass).setValueNotifyingHost (1.0f);
    EXPECT_TRUE (content.isBypassedLook());
    // Every child must get an effect while bypassed, not just some of them.
    EXPECT_EQ (effectsOn(), content.getNumChildComponents());

    // An editor opened while bypassed starts grey.
    QZSpectralEditor second (processor);
    EXPECT_TRUE (second.getContent()->isBypassedLook());

    // Clicking the first editor's button clears the parameter, and the second editor follows
    // because both are built on the same processor.
    click (content.bypassButton);
    EXPECT_FALSE (content.isBypassedLook());
    EXPECT_FALSE (second.getContent()->isBypassedLook());
    EXPECT_EQ (effectsOn(), 0);
}

TEST_F (ContentPanelTest, BypassedRenderingIsGreyAndTheColoursReturnAfterwards)
{
    // A lit LED is the panel's strongest colour.
    parameter (ParamIDs::sidechain).setValueNotifyingHost (1.0f);
    // Maps a point given in the sidechain button's own coordinates into the editor's, where the
    // snapshot is taken.
    const auto led = editor.getLocalPoint (&content.sidechainButton, juce::Point<int> (13, 15));

    auto ledColour = [&]
    {
        return editor.createComponentSnapshot (editor.getLocalBounds()).getPixelAt (led.x, led.y);
    };
    // A pixel counts as grey only when red, green and blue are exactly equal.
    auto isGrey = [] (juce::Colour c) { return c.getRed() == c.getGreen() && c.getGreen() == c.getBlue(); };

    // Each check renders a fresh snapshot, so the later checks see the panel after each bypass
    // change.
    EXPECT_FALSE (isGrey (ledColour()));
    parameter (ParamIDs::bypass).setValueNotifyingHost (1.0f);
    EXPECT_TRUE (isGrey (ledColour()));
    parameter (ParamIDs::bypass).setValueNotifyingHost (0.0f);
    EXPECT_FALSE (isGrey (ledColour()));
}
