#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What the Linux bundle and the Windows bundle under Wine must render alike:
// one input file, written on Linux, through the same settings and the same
// block sizes on both.
namespace crossplatform
{
constexpr double sampleRate = 48000.0;
constexpr int inputLength = 72000;
constexpr double toleranceDb = -120.0; // of full scale, where not identical

struct Case
{
    juce::String name;
    juce::StringArray options; // qzhost render options
    bool mustBeIdentical;
};

// The defaults, each quality in each block split, and the other stereo modes.
inline std::vector<Case> cases()
{
    const std::pair<const char*, juce::StringArray> splits[] = {
        { "blocks of 512", { "--block", "512" } },
        { "blocks of 1, 7, 64", { "--block-sizes", "1,7,64" } },
        { "random blocks", { "--random-blocks", "7", "4096" } },
    };

    std::vector<Case> result { { "defaults", {}, true } };

    for (const auto* quality : { "Low latency", "Standard", "High", "Ultra", "Ultra low latency" })
        for (const auto& [split, options] : splits)
        {
            auto all = options;
            all.addArray ({ "--set-text", juce::String ("quality=") + quality });
            result.push_back ({ juce::String (quality) + ", " + split, all, false });
        }

    for (const auto* stereo : { "Unlinked", "Mid/Side" })
        for (const auto& [split, options] : { splits[0], splits[1] })
        {
            auto all = options;
            all.addArray ({ "--set-text", juce::String ("stereo=") + stereo });
            result.push_back ({ juce::String (stereo) + ", " + split, all, false });
        }

    return result;
}

// The case's name as a file or test name: its words joined by underscores.
inline juce::String identifier (const Case& c)
{
    juce::StringArray words;
    words.addTokens (c.name, " ,/", {});
    words.removeEmptyStrings();
    return words.joinIntoString ("_");
}
} // namespace crossplatform
