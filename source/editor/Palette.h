#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qz
{

// The eight colours of the user interface, shared by the look-and-feel, the
// content panel, the spectrum display and the meters.
struct Palette
{
    static inline const juce::Colour text { 0xffd9dde3 };
    static inline const juce::Colour brightText { 0xfff3eee4 };
    static inline const juce::Colour dimText { 0xff8c939d };
    static inline const juce::Colour outline { 0xff3a3f47 };
    static inline const juce::Colour control { 0xff16191d };
    static inline const juce::Colour background { 0xff202328 };
    static inline const juce::Colour displayBackground { 0xff0a0e14 };
    static inline const juce::Colour accent { 0xffffb23f };
};

} // namespace qz
