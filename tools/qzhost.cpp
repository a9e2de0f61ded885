// qzhost: loads a VST3 bundle through JUCE's VST3 hosting, as a DAW would,
// and describes it, renders audio through it or saves and restores its state.
// Output is one JSON object on one line; failures go to stderr with exit 1
// (2 for a bad command line).

#include "HostCommands.h"
#include "HostError.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <thread>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <shellapi.h>
#endif

namespace
{
// The arguments as typed. Windows hands main() them in the ANSI code page,
// where a path outside it is lost; its wide command line keeps every one.
juce::StringArray commandLineArguments ([[maybe_unused]] int argc, [[maybe_unused]] char* argv[])
{
   #if JUCE_WINDOWS
    juce::StringArray arguments;
    int count = 0;

    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        arguments = juce::StringArray (wide + 1, count - 1);
        LocalFree (wide);
    }

    return arguments;
   #else
    return juce::StringArray (argv + 1, argc - 1);
   #endif
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    HostOptions options;

    try
    {
        options = parseHostOptions (commandLineArguments (argc, argv));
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
