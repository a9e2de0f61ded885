#pragma once

#include <juce_core/juce_core.h>

// "storm": a hostile host. Through every sample rate it changes layout and
// rate, cuts random blocks, automates random parameters and programs at
// random block boundaries, checks every output sample and, once a quality
// change has settled, compares the latency the host was told with the delay
// an impulse takes.
juce::var runStorm (const juce::File& bundle, juce::int64 seed, int maximumBlockSize);

// "instances": several instances in one process, each rendering the same
// input on a thread of its own at the same time; reports whether each output
// equals that of one instance rendering alone.
juce::var runInstances (const juce::File& bundle, int numInstances);
