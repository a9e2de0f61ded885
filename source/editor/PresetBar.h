#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qz
{

// The preset menu's categories, in menu order.
const juce::StringArray& presetCategories();

// Fills the menu with the factory presets grouped under their categories
// (item id = preset index + 1) and returns the preset indices in menu order.
std::vector<int> fillPresetMenu (juce::ComboBox& box);

// "Latency 42.7 ms (2048 samples)"; 0 ms for a rate that is not positive.
juce::String latencyText (int samples, double sampleRate);

} // namespace qz
