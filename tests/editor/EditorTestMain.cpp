#include <gtest/gtest.h>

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
void ignoreWindowSystemErrors()
{
    if (juce::XWindowSystem::getInstance()->getDisplay() != nullptr)
        juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
}
#else
void ignoreWindowSystemErrors() {}
#endif
} // namespace

// Components need JUCE's message manager and desktop for the whole run; the
// test thread is the message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    ignoreWindowSystemErrors();
    return RUN_ALL_TESTS();
}
