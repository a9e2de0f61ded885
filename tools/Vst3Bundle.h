#pragma once

#include <juce_core/juce_core.h>

// Where a VST3 bundle keeps its module on this platform, and what JUCE 7.0.5's
// VST3 hosting must be handed to load a bundle: on Linux the bundle folder
// (JUCE finds the module inside), on Windows only the module file itself.
#if JUCE_WINDOWS
inline juce::File vst3ModuleOf (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
}

inline juce::File vst3FileToLoad (const juce::File& bundle)
{
    return bundle.isDirectory() ? vst3ModuleOf (bundle) : bundle;
}
#else
inline juce::File vst3ModuleOf (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

inline juce::File vst3FileToLoad (const juce::File& bundle)
{
    return bundle;
}
#endif
