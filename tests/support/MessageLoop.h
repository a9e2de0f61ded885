#pragma once

#include <functional>

// The test binary's main thread is JUCE's message thread, set up once for the
// whole run. This dispatches its messages, timers included, until the
// condition holds; false when the timeout passed first.
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

// Dispatches messages for this long, whatever arrives.
void runMessageLoopFor (int milliseconds);

// Dispatches what is queued now and returns once nothing is pending.
void dispatchPendingMessages();
