#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One parameter change from the command line: a normalised value 0..1, or a
// text that the plug-in turns into a value through the host's text entry.
struct ParameterSetting
{
    juce::String id;
    juce::String value;
    bool isText = false;
};

struct HostOptions
{
    juce::String command;
    juce::File bundle;
    juce::File inputFile, outputFile;

    juce::File loadState, saveState;
    int program = -1;
    std::vector<ParameterSetting> settings; // applied before activation
    std::vector<ParameterSetting> changes;  // applied while active ("latency")

    double sampleRate = 0.0; // 0: the input file's rate, else 48000
    std::vector<int> blockSizes { 512 };
    bool randomBlocks = false;
    juce::int64 randomSeed = 0;
    int randomMaximum = 0;

    juce::File sidechainFile;
    bool noSidechain = false;
    bool mono = false;
    bool compensate = false;

    int cycles = 20; // editor-cycle

    int getMaximumBlockSize() const;
};

// Parses argv; throws HostError with a message naming the fault.
HostOptions parseHostOptions (const juce::StringArray& args);

extern const char* const hostUsage;
