#pragma once

#include <juce_core/juce_core.h>

// Starting a program and waiting for its end: the one thing the host tests do
// differently on each platform (RunProgram.cpp). juce::ChildProcess gives
// stdout and stderr through one pipe on Windows and cannot tell a crash from
// an exit, and the tests need both apart.
namespace hosttest
{
struct ProgramEnd
{
    bool started = false;
    int exitCode = -1;    // -1 when it ended without one
    bool crashed = false; // ended abnormally rather than by returning or exiting
};

// Runs commandLine[0] with the rest as its arguments (no shell, so they may
// hold spaces), its stdout and stderr written to files of their own.
ProgramEnd runProgram (const juce::StringArray& commandLine, const juce::File& stdoutFile, const juce::File& stderrFile);

// A file by the path the build gives, which under Wine may be a Linux path.
juce::File fileAtPath (const juce::String& path);
} // namespace hosttest
