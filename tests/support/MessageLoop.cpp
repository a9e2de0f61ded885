#include "MessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own plug-in client on Linux drives the message queue through this.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
        ;
}
