#include "PluginProcessor.h"

// Placeholder until the saved state and A/B compare land.
void QZSpectralProcessor::getStateInformation (juce::MemoryBlock&) {}
void QZSpectralProcessor::setStateInformation (const void*, int) {}
void QZSpectralProcessor::selectABSlot (int) {}
void QZSpectralProcessor::copyStateToOtherSlot() {}
