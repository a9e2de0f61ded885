#pragma once

#include <functional>

// The test binary's main thread is JUCE's message thread (set up once for the
// whole run, without a display). This dispatches its messages, timers included,
// until the condition holds; false when the timeout passed first.
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);
