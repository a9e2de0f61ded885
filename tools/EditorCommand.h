#pragma once

#include <juce_core/juce_core.h>

// "editor-cycle": opens the plug-in's editor in a window on the desktop,
// resizes it as a user drags the window and closes it, `cycles` times, while
// another thread renders audio through the plug-in as a DAW's audio thread
// does. Reports the sizes the editor took (in the host's window and in the
// plug-in's own state) and whether the host's windows and the heap came back
// to where they were once each editor had closed.
juce::var runEditorCycles (const juce::File& bundle, int cycles);
