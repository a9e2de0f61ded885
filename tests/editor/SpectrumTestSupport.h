/*
 * Free helpers that set parameters on a display by their plain values, through the display's own
 * setter; setBand sets one band's frequency, gain, Q and mode in turn.
 */
#pragma once

#include "Parameters.h"
#include "SpectrumDisplay.h"

// Sets parameters the way the display's own edits do, outside any gesture.
inline void setPlain (qz::SpectrumDisplay& display, const juce::String& parameterID, float value)
{
    qz::SpectrumDisplay::setParameterValue (display.findParameter (parameterID), value);
}

inline void setBand (qz::SpectrumDisplay& display, int band, float hz, float gainDb, float q, int mode)
{
    const auto b = (size_t) band;
    setPlain (display, ParamIDs::bandFreq[b], hz);
    setPlain (display, ParamIDs::bandGain[b], gainDb);
    setPlain (display, ParamIDs::bandQ[b], q);
    setPlain (display, ParamIDs::bandMode[b], (float) mode);
}
