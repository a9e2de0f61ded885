/*
 * Sets up EditorContent's preset bar: the category list, the factory-preset menu, the latency
 * text, and the preset and A/B buttons. fillPresetMenu's order is kept in presetOrder, so the
 * previous and next buttons step in menu order. syncPresetSelector runs from the timer and after
 * each step. It makes the box show the processor's currentProgram without running onChange, and
 * lastPresetIndex records what the box shows.
 */
#include "PresetBar.h"

#include "EditorContent.h"
#include "FactoryPresets.h"
#include "PluginProcessor.h"

#include <algorithm>

namespace qz
{

// A function-local static, so the list is built once.
const juce::StringArray& presetCategories()
{
    static const juce::StringArray categories { "General", "Vocals", "Dialog and podcast", "Guitars", "Bass", "Drums",
                                                "Keys and synths", "Strings and winds", "Mix and master", "Sidechain",
                                                "Live and broadcast", "Sound design" };
    return categories;
}

// A category with no presets gets no heading. Presets whose category is not in the list go last,
// with no heading. For presets 0 "Vocals", 1 "General" and 2 "Other", the order is {1, 0, 2}.
std::vector<int> fillPresetMenu (juce::ComboBox& box)
{
    const auto& presets = getFactoryPresets();
    const int numPresets = (int) presets.size();
    std::vector<bool> used ((size_t) numPresets, false);
    std::vector<int> order;

    auto addPreset = [&] (int index)
    {
        // Ids are index + 1 because a ComboBox item id cannot be 0.
        box.addItem (presets[(size_t) index].name, index + 1);
        order.push_back (index);
        used[(size_t) index] = true;
    };

    for (const auto& category : presetCategories())
    {
        bool headingAdded = false;

        for (int i = 0; i < numPresets; ++i)
        {
            if (category != presets[(size_t) i].category)
                continue;

            if (! headingAdded)
            {
                box.addSectionHeading (category);
                headingAdded = true;
            }
            addPreset (i);
        }
    }

    for (int i = 0; i < numPresets; ++i)
        if (! used[(size_t) i])
            addPreset (i);

    return order;
}

juce::String latencyText (int samples, double sampleRate)
{
    // For example, 2048 samples at 48000 Hz gives 42.7 ms.
    const double ms = sampleRate > 0.0 ? samples * 1000.0 / sampleRate : 0.0;
    return "Latency " + juce::String (ms, 1) + " ms (" + juce::String (samples) + " samples)";
}

void EditorContent::setUpPresetBar()
{
    presetOrder = fillPresetMenu (presetBox);
    presetBox.setTooltip ("Factory presets (" + juce::String ((int) getFactoryPresets().size()) + ")");

    presetBox.onChange = [this]
    {
        if (ignorePresetBoxChange)
            return;

        // With nothing selected the id is 0, so index is -1 and nothing happens.
        const int index = presetBox.getSelectedId() - 1;
        if (index >= 0)
        {
            processor->setCurrentProgram (index);
            // Recording the index here stops the next syncPresetSelector from setting the box
            // again.
            lastPresetIndex = index;
        }
    };

    previousPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    previousPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");

    for (auto* button : { &slotAButton, &slotBButton })
    {
        // The click does not flip the buttons; updateABButtons sets their state from the
        // processor's slot.
        button->setClickingTogglesState (false);
        button->setTooltip ("Compare two settings");
    }
    slotAButton.onClick = [this] { processor->selectABSlot (0); updateABButtons(); };
    slotBButton.onClick = [this] { processor->selectABSlot (1); updateABButtons(); };
    copyButton.onClick = [this] { processor->copyStateToOtherSlot(); };
    copyButton.setTooltip ("Copy the current settings to the other slot");
}

void EditorContent::stepPreset (int direction)
{
    const int n = (int) presetOrder.size();
    if (n == 0)
        return;

    const auto found = std::find (presetOrder.begin(), presetOrder.end(), processor->currentProgram);
    // A current program that is not in the menu counts as position 0.
    const int position = found != presetOrder.end() ? (int) std::distance (presetOrder.begin(), found) : 0;

    // Adding n keeps the remainder from going negative. With n = 10, position 0 and direction -1,
    // the result is 9, the last item.
    processor->setCurrentProgram (presetOrder[(size_t) ((n + position + direction) % n)]);
    syncPresetSelector();
}

void EditorContent::syncPresetSelector()
{
    const int current = processor->currentProgram;
    if (current == lastPresetIndex)
        return;

    // The flag is saved and restored, so a call made while it is already set leaves it set.
    const bool wasIgnoring = ignorePresetBoxChange;
    ignorePresetBoxChange = true;
    presetBox.setSelectedId (current + 1, juce::dontSendNotification);
    lastPresetIndex = current;
    ignorePresetBoxChange = wasIgnoring;
}

void EditorContent::updateABButtons()
{
    slotAButton.setToggleState (processor->abSlot == 0, juce::dontSendNotification);
    slotBButton.setToggleState (processor->abSlot == 1, juce::dontSendNotification);
}

void EditorContent::timerCallback()
{
    latencyLabel.setText (latencyText (processor->engine.getLatencySamples(), processor->engine.getSampleRate()),
                          juce::dontSendNotification);
    syncPresetSelector();
}

} // namespace qz
