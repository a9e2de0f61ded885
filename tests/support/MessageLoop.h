#pragma once

#include <functional>

// The test binary's main thread is JUCE's message thread, set up once for the
// whole run. This dispatches its messages, timers included, until the
// condition holds, however long that takes on a loaded machine: a test waits
// only for what must come, and one that hangs fails by CTest's timeout.
void runMessageLoopUntil (const std::function<bool()>& condition);

// Dispatches what is queued now and returns once nothing is pending.
void dispatchPendingMessages();
