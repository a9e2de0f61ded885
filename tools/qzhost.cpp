// qzhost: loads a VST3 bundle through JUCE's VST3 hosting, as a DAW would,
// and describes it, renders audio through it or saves and restores its state.
// Output is one JSON object on one line; failures go to stderr with exit 1
// (2 for a bad command line).

#include "HostCommands.h"
#include "HostError.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <thread>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    HostOptions options;

    try
    {
        options = parseHostOptions (juce::StringArray (argv + 1, argc - 1));
    }
    catch (const HostError& error)
    {
        std::cerr << "qzhost: " << error.what() << "\n\n" << hostUsage;
        return 2;
    }

    // The command runs on its own thread, which also plays the DAW's audio
    // thread, while this thread runs the message loop that the plug-in's
    // reports (latency, parameter changes) travel through.
    int exitCode = 0;
    std::thread worker ([&]
    {
        try
        {
            std::cout << juce::JSON::toString (runHostCommand (options), true) << std::endl;
        }
        catch (const std::exception& error)
        {
            std::cerr << "qzhost: " << error.what() << std::endl;
            exitCode = 1;
        }

        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    worker.join();
    return exitCode;
}
