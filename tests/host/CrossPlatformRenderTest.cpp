/*
 * Compares renders of each cross-platform case between the two bundles. On Linux one test writes
 * the shared input and a render per case into linux-renders beside the test binary. On Windows one
 * test per case renders that input through the Windows bundle and compares it with the Linux file,
 * both byte for byte and by largest sample difference. Each case adds a row to a table the suite
 * prints when it ends. Both sides share renderIn and renderArguments, so they name and produce
 * each case's file the same way.
 */
#include "CrossPlatformCases.h"
#include "HostTool.h"

#include <cstring>
#include <iomanip>
#include <iostream>

using namespace hosttest;

// The Linux tests render every case through the Linux bundle into a folder
// beside their binary; the Windows tests, run after them under Wine, render
// the same cases from the same input file through the Windows bundle and
// compare. The input comes from Linux alone: the platforms' sin() may differ.
namespace crossplatform
{
// Lets GoogleTest print a case by its name rather than its bytes.
void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }
} // namespace crossplatform

namespace
{
juce::File renderIn (const juce::File& folder, const crossplatform::Case& c)
{
    // For example "Low latency, blocks of 1, 7, 64" gives Low_latency_blocks_of_1_7_64.wav.
    return folder.getChildFile (identifier (c) + ".wav");
}

juce::StringArray renderArguments (const juce::File& input, const juce::File& output, const crossplatform::Case& c)
{
    // Input and output paths come first, then the case's own render options.
    juce::StringArray arguments { input.getFullPathName(), output.getFullPathName() };
    arguments.addArray (c.options);
    return arguments;
}
} // namespace

#if JUCE_WINDOWS
namespace
{
struct Comparison
{
    juce::String name;
    double maxDifference;
    bool identical;
};

// JUCE's decibels floor at -100 dB unless told otherwise.
constexpr double floorDb = -1000.0;

juce::String decibelsText (double gain)
{
    // A zero difference prints -inf, not a floored number; a difference of 1.0e-6 prints -120.0.
    return gain > 0.0 ? juce::String (juce::Decibels::gainToDecibels (gain, floorDb), 1) : "-inf";
}

class CrossPlatformRender : public ::testing::TestWithParam<crossplatform::Case>
{
protected:
    // The table the closing note quotes.
    static void TearDownTestSuite()
    {
        std::cout << "\nThe Windows bundle under Wine against the Linux bundle, "
                  << crossplatform::inputLength / crossplatform::sampleRate << " s of stereo at "
                  << crossplatform::sampleRate << " Hz:\n"
                  << std::left << std::setw (40) << "case" << std::setw (30) << "max difference (dB FS)" << "identical\n";

        for (const auto& row : comparisons)
            std::cout << std::setw (40) << row.name << std::setw (30) << decibelsText (row.maxDifference)
                      << (row.identical ? "yes" : "no") << "\n";

        std::cout << std::endl;
    }

    // Filled by each test in the order they run and read once at teardown; a case stopped by an
    // ASSERT before its comparison adds no row.
    static std::vector<Comparison> comparisons;
};

std::vector<Comparison> CrossPlatformRender::comparisons;

juce::File linuxRenders()
{
   #ifdef QZ_LINUX_RENDERS_DIR
    // QZ_LINUX_RENDERS_DIR is a compile definition; without it the empty File fails the first
    // assertion of every case.
    return fileAtPath (QZ_LINUX_RENDERS_DIR);
   #else
    return {};
   #endif
}
} // namespace

TEST_P (CrossPlatformRender, WindowsBundleUnderWineRendersAsTheLinuxBundle)
{
    const auto& c = GetParam();
    const auto folder = linuxRenders();
    ASSERT_NE (folder, juce::File()) << "this build was not told where the Linux renders are (QZ_LINUX_RENDERS_DIR)";

    const auto input = folder.getChildFile ("input.wav"), linuxRender = renderIn (folder, c);
    ASSERT_TRUE (input.existsAsFile() && linuxRender.existsAsFile())
        << "no Linux render of \"" << c.name << "\" in " << folder.getFullPathName() << ": run the Linux host tests first";

    ScratchFolder scratch;
    const auto record = runOnBundle ("render", renderArguments (input, scratch.file ("windows.wav"), c));
    ASSERT_TRUE (record.isObject());

    const auto expected = readWav (linuxRender), actual = readWav (scratch.file ("windows.wav"));
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

    Comparison comparison { c.name, 0.0, true };

    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
    {
        // memcmp compares the stored float bits exactly, while the loop below measures in double
        // so the largest difference is not rounded away.
        comparison.identical = comparison.identical
                               && std::memcmp (actual.getReadPointer (channel), expected.getReadPointer (channel),
                                               sizeof (float) * (size_t) expected.getNumSamples()) == 0;

        for (int i = 0; i < expected.getNumSamples(); ++i)
            comparison.maxDifference = std::max (comparison.maxDifference,
                                                 std::abs ((double) actual.getSample (channel, i) - (double) expected.getSample (channel, i)));
    }

    comparisons.push_back (comparison);

    // Only the defaults case sets mustBeIdentical; every case must still stay within toleranceDb.
    if (c.mustBeIdentical)
    {
        EXPECT_TRUE (comparison.identical) << "differs by up to " << decibelsText (comparison.maxDifference) << " dB FS";
    }

    // -120 dB of full scale is a gain of 1.0e-6.
    EXPECT_LE (comparison.maxDifference, juce::Decibels::decibelsToGain (crossplatform::toleranceDb, floorDb))
        << decibelsText (comparison.maxDifference) << " dB FS";
}

INSTANTIATE_TEST_SUITE_P (Cases, CrossPlatformRender, ::testing::ValuesIn (crossplatform::cases()),
                          [] (const auto& testParam) { return identifier (testParam.param).toStdString(); });
#else
TEST (CrossPlatformRender, LinuxBundleRendersEveryCaseForTheWindowsBuildToCompare)
{
    // Cleared first, so no file from an earlier run remains for the Windows tests to read.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("linux-renders");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());

    const auto input = folder.getChildFile ("input.wav");
    writeWav (input, makeTestSignal (2, crossplatform::inputLength, crossplatform::sampleRate), crossplatform::sampleRate);

    for (const auto& c : crossplatform::cases())
    {
        // A render with non-finite samples still leaves its file; the count here only reports it.
        const auto record = runOnBundle ("render", renderArguments (input, renderIn (folder, c), c));
        EXPECT_EQ ((int) record["outputLevels"]["nonFiniteSamples"], 0) << c.name;
        EXPECT_TRUE (renderIn (folder, c).existsAsFile()) << c.name;
    }
}
#endif
