#include "PluginProcessor.h"

// Placeholder until the factory presets land.
int QZSpectralProcessor::getNumPrograms() { return 1; }
void QZSpectralProcessor::setCurrentProgram (int) {}
const juce::String QZSpectralProcessor::getProgramName (int) { return {}; }
void QZSpectralProcessor::changeProgramName (int, const juce::String&) {}
void QZSpectralProcessor::applyBandModesFromGains() {}
void QZSpectralProcessor::resolveBandCollisions() {}
