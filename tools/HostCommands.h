#pragma once

#include "HostOptions.h"

// Runs one command of the host tool and returns its JSON record; throws
// HostError on a failure the user can fix.
juce::var runHostCommand (const HostOptions& options);
