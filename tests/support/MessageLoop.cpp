#include "MessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own plug-in client on Linux drives the message queue through this.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

void runMessageLoopUntil (const std::function<bool()>& condition)
{
    while (! condition())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
        ;
}
