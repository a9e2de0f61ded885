/*
 * Runs the host tool on bad commands, files and values, one test per entry of badInputs. Each run
 * must exit with the listed code, print the message on stderr, print nothing on stdout and not
 * crash. Each entry builds its arguments in that test's own scratch folder, so any file a case
 * writes lives only for that test.
 */
#include "HostTool.h"
#include "Vst3Bundle.h"

using namespace hosttest;

namespace
{
// what labels failures; args builds the command line, and any files it needs, in the scratch
// folder; message must appear somewhere in stderr. The entries expect exitCode 2 for bad usage
// (range, command, option) and 1 for the rest.
struct BadInput
{
    const char* what;
    std::function<juce::StringArray (const ScratchFolder&)> args;
    const char* message; // part of what stderr must say
    int exitCode;
};

juce::String path (const juce::File& f) { return f.getFullPathName(); }

// A bundle whose module is not a loadable library.
juce::File makeBrokenBundle (const ScratchFolder& scratch)
{
    const auto bundle = scratch.file ("Broken.vst3");
    const auto module = vst3ModuleOf (bundle);
    // The module's folder inside the bundle must exist before the text can be written in place of
    // the library.
    module.getParentDirectory().createDirectory();
    module.replaceWithText ("not a shared object");
    return bundle;
}

juce::File makeWav (const ScratchFolder& scratch)
{
    // A valid 2000-sample stereo input.
    writeWav (scratch.file ("in.wav"), makeTestSignal (2, 2000, 48000.0), 48000.0);
    return scratch.file ("in.wav");
}

const BadInput badInputs[] = {
    { "missing bundle", [] (const ScratchFolder& s) { return juce::StringArray { "describe", path (s.file ("None.vst3")) }; },
      "bundle not found", 1 },
    { "broken bundle", [] (const ScratchFolder& s) { return juce::StringArray { "describe", path (makeBrokenBundle (s)) }; },
      "not a loadable VST3 plug-in", 1 },
    { "unknown parameter ID", [] (const ScratchFolder&) { return juce::StringArray { "params", path (bundle()), "--set", "loudness=0.5" }; },
      "no parameter with the ID \"loudness\"", 1 },
    { "unknown parameter ID as text", [] (const ScratchFolder&) { return juce::StringArray { "params", path (bundle()), "--set-text", "Depth=50" }; },
      "no parameter with the ID \"Depth\"", 1 },
    { "value out of range", [] (const ScratchFolder&) { return juce::StringArray { "params", path (bundle()), "--set", "depth=1.5" }; },
      "normalised value from 0 to 1", 2 },
    { "unreadable WAV", [] (const ScratchFolder& s) {
          // Begins as a RIFF header would but holds no WAV data.
          s.file ("text.wav").replaceWithText ("RIFF but not really");
          return juce::StringArray { "render", path (bundle()), path (s.file ("text.wav")), path (s.file ("out.wav")) }; },
      "not a readable WAV", 1 },
    { "missing WAV", [] (const ScratchFolder& s) { return juce::StringArray { "render", path (bundle()), path (s.file ("none.wav")), path (s.file ("out.wav")) }; },
      "audio file not found", 1 },
    { "unreadable sidechain", [] (const ScratchFolder& s) {
          // The main input is real, so the failure can only come from the sidechain path.
          return juce::StringArray { "render", path (bundle()), path (makeWav (s)), path (s.file ("out.wav")), "--sidechain", path (s.file ("none.wav")) }; },
      "audio file not found", 1 },
    { "program out of range", [] (const ScratchFolder&) { return juce::StringArray { "params", path (bundle()), "--program", "100000" }; },
      "out of range", 1 },
    { "missing state file", [] (const ScratchFolder& s) { return juce::StringArray { "load-state", path (bundle()), path (s.file ("none.state")) }; },
      "cannot read the state file", 1 },
    { "unknown command", [] (const ScratchFolder&) { return juce::StringArray { "play", path (bundle()) }; },
      "expected a command", 2 },
    { "unknown option", [] (const ScratchFolder&) { return juce::StringArray { "describe", path (bundle()), "--fast" }; },
      "unknown option --fast", 2 },
};

class HostBadInput : public ::testing::TestWithParam<BadInput> {};
} // namespace

TEST_P (HostBadInput, FailsWithAMessageAndNoCrash)
{
    const auto& bad = GetParam();
    ScratchFolder scratch;
    const auto run = runHost (bad.args (scratch));

    EXPECT_FALSE (run.crashed) << bad.what;
    EXPECT_EQ (run.exitCode, bad.exitCode) << bad.what << ": " << run.errors;
    EXPECT_TRUE (run.errors.contains (bad.message)) << bad.what << ": " << run.errors;
    // A failed run must print nothing on stdout, so a caller that parses stdout gets no partial
    // record.
    EXPECT_TRUE (run.output.isEmpty()) << bad.what << ": " << run.output;
}

// Named by index, since the what texts hold spaces that test names cannot.
INSTANTIATE_TEST_SUITE_P (Cases, HostBadInput, ::testing::ValuesIn (badInputs),
                          [] (const auto& testParam) { return "Case" + std::to_string (testParam.index); });
