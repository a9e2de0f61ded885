#pragma once

#include <juce_core/juce_core.h>

// JUCE's VST3 wrapper numbers each parameter by the hash of its ID text, with
// the top bit cleared for hosts that dislike negative IDs; its program-change
// parameter has the fixed number 'prst'. Hosts only ever see these numbers.
inline juce::String vst3ParameterIdFor (const juce::String& parameterId)
{
    if (parameterId == "juceProgramParameter")
        return juce::String ((juce::uint32) 0x70727374);

    return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
}
