/*
 * Checks the editor's preset bar. The menu must list every factory preset under its category.
 * Choosing a preset or receiving a host program change must update the box on the next timer tick
 * without re-applying the preset. Previous and next must wrap. The A/B slot buttons and the copy
 * button must store and load settings, and the latency label must follow the quality setting. Each
 * test drives the widgets of the editor's content panel and reads back the EditorTest processor
 * and its parameters.
 */
#include "EditorTestSupport.h"

#include "FactoryPresets.h"
#include "Parameters.h"
#include "PresetBar.h"

#include <set>

namespace
{
class PresetBarTest : public EditorTest
{
protected:
    // This member is declared before content, and content binds to the panel this editor owns, so
    // the two declarations must keep this order.
    QZSpectralEditor editor { processor };
    qz::EditorContent& content = *editor.getContent();

    // Converts the parameter's normalised value to its plain range, so that expectations read in
    // the parameter's own units, such as a depth of 60.
    float plainValue (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
    // Sets the parameter the way a host edit would, after mapping the plain value into 0..1.
    void setPlainValue (const juce::String& id, float v) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (v)); }
};
} // namespace

TEST_F (PresetBarTest, MenuGroupsEveryPresetUnderItsCategoryInIndexOrder)
{
    const auto& presets = getFactoryPresets();
    juce::StringArray headings;
    std::set<int> ids;
    int previousId = 0;

    for (juce::PopupMenu::MenuItemIterator it (*content.presetBox.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        // A heading starts a new category and resets previousId, so ascending order is checked
        // only within a category.
        if (item.isSectionHeader)
        {
            headings.add (item.text);
            previousId = 0;
            continue;
        }

        SCOPED_TRACE (item.text);
        ASSERT_GE (item.itemID, 1);
        ASSERT_LE (item.itemID, (int) presets.size());
        // Menu IDs are the preset index plus one, because a ComboBox reserves ID 0 for "nothing
        // selected".
        const auto& preset = presets[(size_t) item.itemID - 1];
        EXPECT_EQ (item.text, juce::String (preset.name));
        // The item must belong to the most recent heading above it.
        EXPECT_EQ (headings[headings.size() - 1], juce::String (preset.category));
        EXPECT_GT (item.itemID, previousId);
        previousId = item.itemID;
        ids.insert (item.itemID);
    }

    EXPECT_EQ (headings, qz::presetCategories());
    // The set removes duplicates, so a size equal to the preset count means every preset appears
    // exactly once.
    EXPECT_EQ (ids.size(), presets.size());
    EXPECT_EQ (content.presetBox.getTooltip(), "Factory presets (56)");
}

TEST_F (PresetBarTest, ChoosingAPresetAppliesItOnceAndShowsItsName)
{
    // ID 6 is preset index 5. The synchronous notification applies the preset before the checks
    // run.
    content.presetBox.setSelectedId (5 + 1, juce::sendNotificationSync);
    EXPECT_EQ (processor.currentProgram, 5);
    EXPECT_FLOAT_EQ (plainValue (ParamIDs::depth), 60.0f);
    EXPECT_EQ (content.presetBox.getText(), "Electric guitar - fizz");

    // A later edit survives the timer: the preset is not applied again.
    setPlainValue (ParamIDs::depth, 20.0f);
    content.timerCallback();
    EXPECT_FLOAT_EQ (plainValue (ParamIDs::depth), 20.0f);
    EXPECT_EQ (content.presetBox.getSelectedId(), 5 + 1);
}

// The text comes from the program number on the tick. The depth edit made after the program change
// must survive, so the tick only relabels the box.
TEST_F (PresetBarTest, AProgramChangeFromTheHostShowsAtTheNextTick)
{
    processor.setCurrentProgram (5);
    setPlainValue (ParamIDs::depth, 20.0f);

    content.timerCallback();
    EXPECT_EQ (content.presetBox.getText(), "Electric guitar - fizz");
    EXPECT_FLOAT_EQ (plainValue (ParamIDs::depth), 20.0f);
}

TEST_F (PresetBarTest, PreviousAndNextFollowTheMenuOrderAndWrap)
{
    struct Step
    {
        int from;
        bool next;
        int to;
    };
    // The rows follow the menu's category order, not the preset index: index 16 is followed by
    // index 3.
    const Step steps[] = {
        { 0, true, 1 },   // "Init" to the first vocal preset
        { 0, false, 51 }, // before the first menu item: the last one
        { 51, true, 0 },  // after the last: the first
        { 16, true, 3 },  // the last vocal preset to the first dialog preset
        { 3, false, 16 },
        { 99, true, 1 },  // a restored index no item has counts as the first position
        { 99, false, 51 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.from) + (step.next ? " >" : " <"));
        // Writing currentProgram directly stands for a state restored without a menu click.
        processor.currentProgram = step.from;
        click (step.next ? content.nextPresetButton : content.previousPresetButton);

        EXPECT_EQ (processor.currentProgram, step.to);
        // The box must track the program, offset by one as in the menu IDs.
        EXPECT_EQ (content.presetBox.getSelectedId(), step.to + 1);
        EXPECT_EQ (content.presetBox.getText(), juce::String (getFactoryPresets()[(size_t) step.to].name));
    }
}

TEST_F (PresetBarTest, CompareButtonsSwitchSlotsAndCopyFillsTheOtherOne)
{
    auto& a = content.slotAButton;
    auto& b = content.slotBButton;
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());

    setPlainValue (ParamIDs::depth, 30.0f);
    // Switching to B stores the current settings in A and keeps them live as B, so depth stays 30.
    click (b); // A keeps 30; B starts as the settings of this moment
    EXPECT_EQ (processor.abSlot, 1);
    EXPECT_FALSE (a.getToggleState());
    EXPECT_TRUE (b.getToggleState());
    EXPECT_FLOAT_EQ (plainValue (ParamIDs::depth), 30.0f);

    setPlainValue (ParamIDs::depth, 70.0f);
    // Clicking the slot that is already active changes nothing, and the depth edit of 70 stays.
    click (b); // the active slot: nothing stored, nothing loaded
    EXPECT_TRUE (b.getToggleState());
    EXPECT_FLOAT_EQ (plainValue (ParamIDs::depth), 70.0f);

    // Returning to A stores B's 70 and loads A's 30. Going back to B brings 70 back.
    click (a);
    EXPECT_FLOAT_EQ (plainValue (ParamIDs::depth), 30.0f);
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());
    click (b);
    EXPECT_FLOAT_EQ (plainValue (ParamIDs::depth), 70.0f);

    // Copy B into A; no button changes.
    click (content.copyButton);
    EXPECT_FALSE (a.getToggleState());
    EXPECT_TRUE (b.getToggleState());
    EXPECT_FALSE (content.copyButton.getToggleState());
    // After the copy, A holds B's 70, so loading A changes nothing.
    click (a);
    EXPECT_FLOAT_EQ (plainValue (ParamIDs::depth), 70.0f);
}

TEST_F (PresetBarTest, LatencyReadOutFollowsTheQuality)
{
    // Each text is samples divided by the 48 kHz rate. For example 1024 / 48000 = 21.33 ms, shown
    // with one decimal.
    const std::pair<int, const char*> readOuts[] = {
        { 0, "Latency 21.3 ms (1024 samples)" },
        { 1, "Latency 42.7 ms (2048 samples)" },
        { 2, "Latency 85.3 ms (4096 samples)" },
        { 3, "Latency 170.7 ms (8192 samples)" },
        { 4, "Latency 5.3 ms (256 samples)" },
    };

    processor.prepareToPlay (48000.0, 512);
    for (const auto& [quality, text] : readOuts)
    {
        SCOPED_TRACE (text);
        content.qualityBox.setSelectedItemIndex (quality, juce::sendNotificationSync);
        processor.handleAsyncUpdate(); // what the processor does on the message thread after a quality change
        // The label only changes on the tick, after the processor has taken the new quality.
        content.timerCallback();
        EXPECT_EQ (content.latencyLabel.getText(), text);
    }

    content.qualityBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    processor.handleAsyncUpdate();
    // A new sample rate alone must refresh the label: 2048 / 44100 = 46.44 ms, shown as 46.4.
    processor.prepareToPlay (44100.0, 512);
    content.timerCallback();
    EXPECT_EQ (content.latencyLabel.getText(), "Latency 46.4 ms (2048 samples)");

    // A sample rate of zero must give 0.0 ms, not a division by zero.
    EXPECT_EQ (qz::latencyText (256, 0.0), "Latency 0.0 ms (256 samples)");
}
