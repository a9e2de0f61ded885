/*
 * Sets JUCE up once for the run through a gtest global environment. It also provides
 * runMessageLoopUntil, which checks the condition between dispatches of single pending messages
 * and sleeps a millisecond whenever the queue is empty.
 */
#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace juce
{
// JUCE's own plug-in client on Linux drives the message queue through this.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    // The deadline is measured on JUCE's millisecond counter.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        // Passing true makes the call return at once when nothing is queued, instead of blocking,
        // so the condition and deadline are rechecked.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}
