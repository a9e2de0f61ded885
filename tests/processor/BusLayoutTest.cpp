/*
 * Checks which bus layouts QZSpectralProcessor accepts and what buses it starts with. Each
 * LayoutCase builds a layout and compares checkBusesLayoutSupported with the expected verdict. The
 * table accepts a mono or stereo main bus with the same width in and out, whatever the sidechain
 * (disabled, mono or stereo). It refuses a width change, a three-channel sidechain, surround, and
 * a disabled main bus.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* name;
    Set input, output, sidechain;
    bool accepted;
};

// Lets gtest print each case by its name instead of dumping the struct's bytes.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

class BusLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (BusLayouts, AreAcceptedOrRefused)
{
    const auto& c = GetParam();
    QZSpectralProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    // Order matters: input bus 0 is the main input and bus 1 the sidechain, matching the names
    // that AreNamedAndStereoByDefault expects.
    layout.inputBuses.add (c.input);
    layout.inputBuses.add (c.sidechain);
    layout.outputBuses.add (c.output);
    EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Layouts, BusLayouts, ::testing::Values (
    LayoutCase { "mono, no sidechain", Set::mono(), Set::mono(), Set::disabled(), true },
    LayoutCase { "mono, mono sidechain", Set::mono(), Set::mono(), Set::mono(), true },
    LayoutCase { "mono, stereo sidechain", Set::mono(), Set::mono(), Set::stereo(), true },
    LayoutCase { "stereo, no sidechain", Set::stereo(), Set::stereo(), Set::disabled(), true },
    LayoutCase { "stereo, mono sidechain", Set::stereo(), Set::stereo(), Set::mono(), true },
    LayoutCase { "stereo, stereo sidechain", Set::stereo(), Set::stereo(), Set::stereo(), true },
    LayoutCase { "mono in, stereo out", Set::mono(), Set::stereo(), Set::disabled(), false },
    LayoutCase { "three-channel sidechain", Set::stereo(), Set::stereo(), Set::createLCR(), false },
    LayoutCase { "surround main", Set::create5point1(), Set::create5point1(), Set::disabled(), false },
    LayoutCase { "main disabled", Set::disabled(), Set::disabled(), Set::disabled(), false }));

TEST (Buses, AreNamedAndStereoByDefault)
{
    QZSpectralProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // All three buses must be enabled and stereo by default, so a host that keeps the defaults
    // gets stereo main plus stereo sidechain.
    for (auto* bus : { processor.getBus (true, 0), processor.getBus (true, 1), processor.getBus (false, 0) })
    {
        EXPECT_TRUE (bus->isEnabledByDefault());
        EXPECT_EQ (bus->getDefaultLayout(), Set::stereo());
    }
}
}
