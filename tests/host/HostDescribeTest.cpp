/*
 * Checks what the host tool's describe command reports about the bundle: identity, buses,
 * supported layouts, parameters in host order with names and default texts, choice step counts,
 * and the latency of each quality at each rate. SetUpTestSuite runs describe once and stores the
 * record in a static. Every test reads that shared record and none changes it, so they can run in
 * any order.
 */
#include "HostTool.h"

using namespace hosttest;

namespace
{
class HostDescribe : public ::testing::Test
{
protected:
    // One run of the bundle serves the whole suite.
    static void SetUpTestSuite() { record = runOnBundle ("describe"); }
    static juce::var record;
};

juce::var HostDescribe::record;

// id is the plug-in's string ID; the test maps it with vst3ParameterIdFor before comparing it with
// the host's ID.
struct ExpectedParameter
{
    juce::String id, name, defaultText;
};

std::vector<ExpectedParameter> expectedParameters()
{
    // The order is the host's, not grouped by kind: these 15, bands 1 to 3, five switches, bands 4
    // to 8, two more, then eight band states. That makes 15 + 9 + 5 + 15 + 2 + 8 = 54.
    std::vector<ExpectedParameter> expected {
        { "depth", "Depth", "50 %" },           { "sharpness", "Sharpness", "50 %" },
        { "selectivity", "Selectivity", "50 %" }, { "range", "Range", "12.0 dB" },
        { "focus", "Focus", "0 %" },            { "density", "Density", "0 %" },
        { "perceptual", "Ear weight", "0 %" },  { "transient", "Transients", "35 %" },
        { "attack", "Attack", "6.0 ms" },       { "release", "Release", "110 ms" },
        { "mix", "Mix", "100 %" },              { "output", "Output", "0.0 dB" },
        { "tilt", "Tilt", "0.0 dB/oct" },       { "lowcut", "Low cut", "Off" },
        { "highcut", "High cut", "Off" }
    };

    // A host asks for the text of the normalised default; band 8's 10 kHz maps
    // back to 9999.99 Hz in single precision, just under the 10 kHz format step.
    static const char* const bandFrequencyTexts[] = { "60 Hz", "150 Hz", "300 Hz", "600 Hz",
                                                      "1.20 kHz", "2.50 kHz", "5.00 kHz", "10.00 kHz" };
    const auto addBand = [&] (int band)
    {
        // IDs and names number bands from 1, so index 0 gives b1freq, b1gain and b1q.
        const auto n = juce::String (band + 1);
        expected.push_back ({ "b" + n + "freq", "Band " + n + " freq", bandFrequencyTexts[band] });
        expected.push_back ({ "b" + n + "gain", "Band " + n + " sensitivity", "0.0 dB" });
        expected.push_back ({ "b" + n + "q", "Band " + n + " Q", "Q 1.00" });
    };

    for (int band = 0; band < 3; ++band)
        addBand (band);

    expected.insert (expected.end(), { { "stereo", "Stereo", "Linked" }, { "quality", "Quality", "High" },
                                       { "sidechain", "Sidechain", "Off" }, { "delta", "Delta", "Off" }, { "bypass", "Bypass", "Off" } });

    for (int band = 3; band < 8; ++band)
        addBand (band);

    expected.insert (expected.end(), { { "squeal", "Squeal", "0 %" }, { "protect", "Protect notes", "60 %" } });

    for (int band = 0; band < 8; ++band)
        expected.push_back ({ "b" + juce::String (band + 1) + "mode", "Band " + juce::String (band + 1) + " state", "Off" });

    return expected;
}
} // namespace

TEST_F (HostDescribe, IdentifiesItselfAsAnEffectWithoutMidi)
{
    EXPECT_EQ (record["name"].toString(), "QZ Spectral Processor");
    EXPECT_EQ (record["vendor"].toString(), "QZ Audio");
    EXPECT_EQ (record["version"].toString(), "1.6.1");
    EXPECT_EQ (record["category"].toString(), "Fx|EQ|Dynamics");
    EXPECT_FALSE ((bool) record["isInstrument"]);
    EXPECT_FALSE ((bool) record["acceptsMidi"]);
    EXPECT_FALSE ((bool) record["producesMidi"]);
    EXPECT_TRUE ((bool) record["hasEditor"]);
    EXPECT_EQ ((double) record["tailSeconds"], 0.0);
}

TEST_F (HostDescribe, HasThreeStereoBusesNamedAsTheHostShowsThem)
{
    const auto* buses = record["buses"].getArray();
    ASSERT_NE (buses, nullptr);
    ASSERT_EQ (buses->size(), 3);

    const std::pair<const char*, const char*> expected[] = { { "input", "Input" }, { "input", "Sidechain" }, { "output", "Output" } };

    for (int i = 0; i < 3; ++i)
    {
        const auto& bus = (*buses)[i];
        EXPECT_EQ (bus["direction"].toString(), expected[(size_t) i].first);
        EXPECT_EQ (bus["name"].toString(), expected[(size_t) i].second);
        EXPECT_EQ (bus["defaultLayout"].toString(), "stereo") << expected[(size_t) i].second;
        EXPECT_TRUE ((bool) bus["enabledByDefault"]) << expected[(size_t) i].second;
    }
}

TEST_F (HostDescribe, AcceptsEqualMonoOrStereoMainBusesWithAnySidechainUpToStereo)
{
    const auto* layouts = record["layouts"].getArray();
    ASSERT_NE (layouts, nullptr);
    ASSERT_FALSE (layouts->isEmpty());

    for (const auto& layout : *layouts)
    {
        const auto in = layout["input"].toString(), out = layout["output"].toString(), side = layout["sidechain"].toString();
        // Main input and output must match and be mono or stereo; the sidechain may be off, mono
        // or stereo with either.
        const auto mainOk = in == out && (in == "mono" || in == "stereo");
        const auto sideOk = side == "disabled" || side == "mono" || side == "stereo";
        // Checked both ways: a layout outside these rules that is marked supported fails as well.
        EXPECT_EQ ((bool) layout["supported"], mainOk && sideOk) << in << " -> " << out << ", sidechain " << side;
    }
}

TEST_F (HostDescribe, ListsTheParametersInHostOrderWithNamesAndDefaultTexts)
{
    const auto* parameters = record["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    const auto expected = expectedParameters();
    // The describe record has one more entry than the list, the program parameter, checked on its
    // own at index 54.
    ASSERT_EQ (expected.size(), 54u);
    ASSERT_EQ (parameters->size(), 55) << "54 parameters and the wrapper's program parameter";

    for (int i = 0; i < (int) expected.size(); ++i)
    {
        const auto& parameter = (*parameters)[i];
        // Messages number parameters from 1, as the host's list does.
        EXPECT_EQ (parameter["id"].toString(), vst3ParameterIdFor (expected[(size_t) i].id)) << "#" << i + 1 << " " << expected[(size_t) i].id;
        EXPECT_EQ (parameter["name"].toString(), expected[(size_t) i].name) << "#" << i + 1;
        EXPECT_EQ (parameter["defaultText"].toString(), expected[(size_t) i].defaultText) << "#" << i + 1 << " " << expected[(size_t) i].id;
        EXPECT_TRUE ((bool) parameter["automatable"]) << expected[(size_t) i].id;
    }

    const auto& program = (*parameters)[54];
    EXPECT_EQ (program["name"].toString(), "Program");
    EXPECT_EQ (program["id"].toString(), vst3ParameterIdFor ("juceProgramParameter"));
    // One step per program the record lists.
    EXPECT_EQ ((int) program["numSteps"], record["programs"].size());
}

TEST_F (HostDescribe, ChoiceParametersHaveOneStepPerEntry)
{
    // Step counts in the record: stereo three, quality five, bypass two, and three for band 8's
    // state.
    const std::pair<const char*, int> choices[] = { { "stereo", 3 }, { "quality", 5 }, { "bypass", 2 }, { "b8mode", 3 } };

    for (const auto& [id, steps] : choices)
        EXPECT_EQ ((int) findParameter (record, id)["numSteps"], steps) << id;
}

TEST_F (HostDescribe, ReportsTheLatencyOfEachQualityAtEachRate)
{
    // Samples by rate, then quality: "Low latency", "Standard", "High", "Ultra", "Ultra low latency".
    const std::map<double, std::array<int, 5>> expected {
        { 44100.0, { 1024, 2048, 4096, 8192, 256 } },
        { 48000.0, { 1024, 2048, 4096, 8192, 256 } },
        { 96000.0, { 2048, 4096, 8192, 16384, 512 } },
        { 192000.0, { 4096, 8192, 16384, 32768, 1024 } }
    };
    // Indexed by qualityIndex, in the same order as the arrays in expected.
    static const char* const names[] = { "Low latency", "Standard", "High", "Ultra", "Ultra low latency" };

    const auto* latencies = record["latencies"].getArray();
    ASSERT_NE (latencies, nullptr);
    // 20 entries, one for each of the 4 rates × 5 qualities.
    ASSERT_EQ (latencies->size(), 20);

    for (const auto& latency : *latencies)
    {
        const auto rate = (double) latency["sampleRate"];
        const auto quality = (int) latency["qualityIndex"];
        // An unlisted rate or index stops here, before expected.at or names could be read out of
        // range.
        ASSERT_TRUE (expected.count (rate) == 1 && quality >= 0 && quality < 5);
        EXPECT_EQ (latency["quality"].toString(), names[quality]);
        // 44.1 and 48 kHz share latencies, and each doubling of rate above them doubles each
        // value. For example, High is 4096 at 48 kHz and 8192 at 96 kHz.
        EXPECT_EQ ((int) latency["samples"], expected.at (rate)[(size_t) quality]) << rate << " Hz, " << names[quality];
    }
}
