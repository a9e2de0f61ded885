#pragma once

#include "Parameters.h"
#include "PluginProcessor.h"

#include <stdexcept>

// Plain-value access to the processor's parameters by ID and its saved state,
// for the preset and state tests and the state fuzz target.
inline juce::RangedAudioParameter& parameterFor (QZSpectralProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameterState.getParameter (id);
    if (parameter == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *parameter;
}

inline float plainValue (QZSpectralProcessor& processor, const juce::String& id)
{
    auto& parameter = parameterFor (processor, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

inline void setPlainValue (QZSpectralProcessor& processor, const juce::String& id, float value)
{
    auto& parameter = parameterFor (processor, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

// Puts a band in a state: mode 0 "Off", 1 "On", 2 "Bypassed".
inline void setBand (QZSpectralProcessor& processor, size_t band, int mode, float hz, float gainDb)
{
    setPlainValue (processor, ParamIDs::bandMode[band], (float) mode);
    setPlainValue (processor, ParamIDs::bandFreq[band], hz);
    setPlainValue (processor, ParamIDs::bandGain[band], gainDb);
}

inline juce::MemoryBlock saveState (QZSpectralProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreState (QZSpectralProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
