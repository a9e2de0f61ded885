#include "HostTool.h"

using namespace hosttest;

namespace
{
HostRun runEditorCycles (int cycles)
{
    return runCommand (hostCommandLine ({ "editor-cycle", bundle().getFullPathName(), "--cycles", juce::String (cycles) }));
}

struct ExpectedSize
{
    int requestedWidth, requestedHeight, width, height;
};

// Within 840 x 504 .. 2400 x 1440 at 5:3; off 5:3, the side that allows
// less decides.
const ExpectedSize expectedSizes[] = {
    { 840, 504, 840, 504 },     { 2400, 1440, 2400, 1440 }, { 100, 100, 840, 504 },
    { 5000, 3000, 2400, 1440 }, { 1500, 700, 1167, 700 },   { 1000, 800, 1000, 600 },
    { 1200, 720, 1200, 720 },
};

juce::String sizeText (const juce::var& size)
{
    return size[0].toString() + " x " + size[1].toString();
}
} // namespace

// A user opens the editor, drags its window and closes it, 20 times, while
// the DAW plays: the host survives, every size lands within the limits at
// 5:3 in the host's window and in the plug-in's saved size, each editor
// reopens at the last size, and nothing of the editors outlives the plug-in.
TEST (HostEditor, OpenedResizedAndClosedTwentyTimesWhileAudioRuns)
{
    const auto run = runEditorCycles (20);
    ASSERT_EQ (run.exitCode, 0) << run.output << run.errors;
    ASSERT_TRUE (run.json.isObject()) << run.output << run.errors;
    const auto& record = run.json;

    EXPECT_EQ ((int) record["cycles"], 20);
    EXPECT_GE ((int) record["audioBlocks"], 2 * 20) << "audio must run while each editor is open";
    EXPECT_EQ ((int) record["nonFiniteSamples"], 0);

    const auto& sizes = *record["sizes"].getArray();
    ASSERT_EQ (sizes.size(), (int) std::size (expectedSizes));

    for (int i = 0; i < sizes.size(); ++i)
    {
        const auto& size = sizes[i];
        const auto& expected = expectedSizes[i];
        SCOPED_TRACE ("requested " + sizeText (size["requested"]));

        ASSERT_EQ ((int) size["requested"][0], expected.requestedWidth);
        ASSERT_EQ ((int) size["requested"][1], expected.requestedHeight);
        EXPECT_EQ ((int) size["window"][0], expected.width);
        EXPECT_EQ ((int) size["window"][1], expected.height);
        EXPECT_EQ (sizeText (size["saved"]), sizeText (size["window"])) << "the plug-in's own editor took another size";
        EXPECT_GE ((int) size["times"], 2);
        EXPECT_TRUE ((bool) size["sameEachTime"]);
    }

    EXPECT_EQ ((int) record["reopenedAtAnotherSize"], 0);
    EXPECT_EQ ((int) record["editorsLeftActive"], 0);
    EXPECT_EQ ((int) record["hostWindowsAfter"], (int) record["hostWindowsBefore"]);

    // One editor holds about half a megabyte (its look-and-feel's font alone
    // a third of it); what the X libraries and JUCE's caches keep varies by a
    // few tens of kilobytes.
    EXPECT_LT ((int) record["heapLeftAfterUnloadBytes"], 256 * 1024);

    // Printed only by builds with JUCE's leak detector compiled in.
    EXPECT_FALSE (run.errors.contains ("Leaked objects detected")) << run.errors;
}
