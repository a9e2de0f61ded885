#include "SpectrumDisplay.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

// Hands arbitrary text to the band dialog's frequency parser, as a user typing
// or pasting into the field might: the result is a usable frequency or -1,
// never a NaN, an infinity, zero or a negative number, and never a crash.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A text field only ever holds valid text.
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    if (! juce::CharPointer_UTF8::isValidString (bytes.c_str(), (int) bytes.size()))
        return 0;

    const float hz = qz::parseFrequencyOrNote (juce::String::fromUTF8 (bytes.c_str(), (int) bytes.size()));
    if (! (hz == -1.0f || (std::isfinite (hz) && hz > 0.0f)))
        std::abort();

    return 0;
}
