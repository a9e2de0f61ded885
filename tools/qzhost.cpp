#include <juce_audio_processors/juce_audio_processors.h>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, argc > 1 ? argv[1] : "");
    for (auto* d : found)
        std::printf ("%s %s %s\n", d->name.toRawUTF8(), d->manufacturerName.toRawUTF8(), d->version.toRawUTF8());
    return found.isEmpty() ? 1 : 0;
}
