#include "HostTool.h"

using namespace hosttest;

// A hostile host through the built bundle: every rate with a layout change
// before it, random blocks up to 4096, every parameter and the program
// automated at random block boundaries, quality changes while audio runs.
class HostStorm : public ::testing::TestWithParam<int> {};

TEST_P (HostStorm, OutputStaysFiniteAndTheReportedLatencyIsTheImpulseDelay)
{
    const auto record = runOnBundle ("storm", { "--random-blocks", juce::String (GetParam()), "4096" });
    ASSERT_TRUE (record.isObject());

    EXPECT_EQ ((int) record["nonFiniteSamples"], 0);
    EXPECT_EQ ((int) record["samplesOutOfBounds"], 0);
    EXPECT_EQ ((int) record["hostParameters"], 55) << "the 54 parameters and the host's program parameter";
    EXPECT_GT ((int) record["qualityChanges"], 10);
    EXPECT_GT ((int) record["programChanges"], 10);

    const auto& segments = *record["segments"].getArray();
    ASSERT_EQ (segments.size(), 5);

    for (const auto& segment : segments)
    {
        for (const auto& check : *segment["latencyChecks"].getArray())
        {
            EXPECT_GT ((int) check["reported"], 0);
            EXPECT_EQ ((int) check["measured"], (int) check["reported"])
                << (double) segment["sampleRate"] << " Hz, " << segment["layout"].toString()
                << ", quality value " << (double) check["quality"];
        }
    }
}

// Two seeds: between them each rate meets two layouts, and all five layouts occur.
INSTANTIATE_TEST_SUITE_P (Seeds, HostStorm, ::testing::Values (1, 2));

// Eight instances of the bundle in one process, with different programs and
// qualities, rendering on eight threads at once: each gives what it gives alone.
TEST (HostInstances, EightOnEightThreadsEachSoundAsAlone)
{
    const auto record = runOnBundle ("instances");
    ASSERT_TRUE (record.isObject());

    EXPECT_TRUE ((bool) record["settingsDiffer"]) << "the instances must not all sound the same";

    const auto& same = *record["sameAsAlone"].getArray();
    ASSERT_EQ (same.size(), 8);

    for (int i = 0; i < same.size(); ++i)
        EXPECT_TRUE ((bool) same[i]) << "instance " << i;
}
