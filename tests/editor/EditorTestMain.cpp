#include <gtest/gtest.h>

#include <iostream>

// With JUCE's X declarations on Linux, for its quiet X error handler; after
// gtest, whose names X's macros would replace.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
#if JUCE_LINUX
// Xlib's default error handler ends the process, and JUCE installs a quiet one
// only inside a JUCE application. On a virtual display without a window
// manager every new window (a menu, a dialog) sets a property whose atom
// nobody has created, so the tests ignore X errors as an application does.
bool openWindowSystem()
{
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        return false;

    juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
    return true;
}
#else
bool openWindowSystem() { return true; }
#endif
} // namespace

// Components need JUCE's message manager and desktop for the whole run; the
// test thread is the message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;

    if (! openWindowSystem())
    {
        std::cerr << "The editor tests need a display: run them under scripts/with-display or xvfb-run -a\n";
        return 1;
    }

    return RUN_ALL_TESTS();
}
