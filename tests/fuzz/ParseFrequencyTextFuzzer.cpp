#include "Parameters.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}
}

// Hands arbitrary text to the frequency parameters' text entry, as a host's
// text field might: the value is a finite frequency of zero or more. The first
// bytes also choose a frequency whose own text must read back as that
// frequency, to the precision the text shows.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    if (! juce::CharPointer_UTF8::isValidString (bytes.c_str(), (int) bytes.size()))
        return 0;

    const float hz = parseFrequencyText (juce::String::fromUTF8 (bytes.c_str(), (int) bytes.size()));
    require (std::isfinite (hz) && hz >= 0.0f);

    if (size >= 4)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, data, 4);
        const float frequency = 20.0f + (float) (bits % 2198001u) * 0.01f; // 20 Hz .. 22 kHz
        const float step = frequency >= 10000.0f ? 50.0f : frequency >= 1000.0f ? 5.0f : 0.5f; // half a shown digit
        require (std::abs (parseFrequencyText (frequencyToText (frequency)) - frequency) <= step * 1.001f);
    }

    return 0;
}
