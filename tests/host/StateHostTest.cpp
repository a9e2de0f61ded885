/*
 * Checks programs (the factory presets) and the saving and restoring of state through qzhost's
 * describe, params, save-state, load-state and render commands. stateValues turns a record's
 * pluginState XML into an id-to-value map so whole states can be compared. writeAsHostChunk and
 * writeEditedState build state files for load-state, the first by wrapping raw bytes in a
 * VST3PluginState chunk, the second by re-encoding edited XML. Each bad-blob case loads malformed
 * bytes and requires the render to stay finite and audible, and the state saved afterwards to
 * equal the state of a render that loaded nothing.
 */
#include "HostTool.h"

#include <map>

using namespace hosttest;

namespace
{
juce::String path (const juce::File& f) { return f.getFullPathName(); }

// Every parameter value in the plug-in's own state of a "params" record.
std::map<juce::String, juce::String> stateValues (const juce::var& record)
{
    // A missing or unparsable pluginState gives an empty map; if an id is repeated, the last value
    // wins.
    std::map<juce::String, juce::String> values;
    if (const auto xml = pluginState (record))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
    return values;
}

// A blob as the plug-in's part of a host chunk, the way a project hands it in.
// (Wrapped, it reaches the plug-in without qzhost reading it first.)
void writeAsHostChunk (const juce::File& file, const std::string& blob)
{
    // The blob goes base64-encoded into an IComponent child and is then written with
    // copyXmlToBinary.
    juce::XmlElement chunk ("VST3PluginState");
    chunk.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (blob.data(), blob.size()).toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (chunk, wrapped);
    ASSERT_TRUE (file.replaceWithData (wrapped.getData(), wrapped.getSize()));
}

// The plug-in's own state of a "params" record, edited and written as a blob.
juce::File writeEditedState (const ScratchFolder& scratch, const juce::var& record,
                             const std::function<void (juce::XmlElement&)>& edit)
{
    // Requires the record to carry a parsable pluginState, because the result is dereferenced
    // without a check.
    auto xml = pluginState (record);
    edit (*xml);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    // The file name is fixed, so a second call in the same folder overwrites the first.
    const auto file = scratch.file ("edited.state");
    file.replaceWithData (blob.getData(), blob.getSize());
    return file;
}
} // namespace

TEST (HostPrograms, AreTheFactoryPresetsBehindTheProgramParameter)
{
    const auto described = runOnBundle ("describe");
    const auto* programs = described["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    // 56 programs, indices 0 (Init) to 55.
    ASSERT_EQ (programs->size(), 56);
    EXPECT_EQ ((*programs)[0].toString(), "Init");
    EXPECT_EQ ((*programs)[52].toString(), "QZ Distortion Guitar Smoothing");
    EXPECT_EQ ((*programs)[55].toString(), "Live - guitar squeal guard");

    const auto program = findParameter (described, "juceProgramParameter");
    EXPECT_EQ (program["name"].toString(), "Program");
    // The program parameter has one step per program.
    EXPECT_EQ ((int) program["numSteps"], 56);
}

TEST (HostPrograms, ChoosingOneByTheProgramParameterAppliesThePreset)
{
    // 11 of the 55 steps: "Vocal - female presence", bands 6 and 7 on.
    const auto record = runOnBundle ("params", { "--set", "juceProgramParameter=0.2" });
    EXPECT_EQ ((int) record["currentProgram"], 11);
    // The preset's values are read from the state XML in their own units, not the host's
    // normalised values.
    const auto values = stateValues (record);
    EXPECT_EQ (values.at ("depth").getFloatValue(), 50.0f);
    EXPECT_EQ (values.at ("selectivity").getFloatValue(), 45.0f);
    EXPECT_NEAR (values.at ("b6freq").getFloatValue(), 2800.0f, 0.01f);
    EXPECT_EQ (values.at ("b6mode").getFloatValue(), 1.0f);
    EXPECT_EQ (values.at ("b7mode").getFloatValue(), 1.0f);
    EXPECT_EQ (values.at ("b1mode").getFloatValue(), 0.0f);
}

TEST (HostState, SavedInOneInstanceRestoresInAnother)
{
    ScratchFolder scratch;
    const auto chunk = scratch.file ("chunk.state");
    // The settings come after --program 25, and loading must keep both them and the program
    // number.
    const auto saved = runOnBundle ("save-state", { path (chunk), "--program", "25", "--set-text", "depth=70",
                                                    "--set-text", "quality=Low latency", "--set-text", "bypass=On" });
    const auto loaded = runOnBundle ("load-state", { path (chunk) });

    const auto before = stateValues (saved), after = stateValues (loaded);
    // 54 PARAM entries; the map comparison checks every id and value.
    EXPECT_EQ (before.size(), 54u);
    EXPECT_EQ (after, before);
    EXPECT_EQ ((int) loaded["currentProgram"], 25);
    EXPECT_EQ (after.at ("depth").getFloatValue(), 70.0f);
}

// A state naming a program past the last one would let the host's program
// parameter apply the last preset over the restored settings.
TEST (HostState, ProgramNumberPastTheLastRestoresTheSettingsAsSaved)
{
    ScratchFolder scratch;
    const auto file = writeEditedState (scratch, runOnBundle ("params"), [] (juce::XmlElement& xml)
    {
        // An edited default state: a program number past the last one, and a depth no preset sets.
        xml.setAttribute ("preset", 99);
        xml.getChildByAttribute ("id", "depth")->setAttribute ("value", 77.0);
    });

    const auto loaded = runOnBundle ("load-state", { path (file) });
    // currentProgram 0 and squeal still 0 show that no preset was applied over the edited depth.
    EXPECT_EQ ((int) loaded["currentProgram"], 0);
    EXPECT_EQ (stateValues (loaded).at ("depth").getFloatValue(), 77.0f);
    EXPECT_EQ (stateValues (loaded).at ("squeal").getFloatValue(), 0.0f);
}

struct BadBlob
{
    const char* what;
    std::string bytes;
};

void PrintTo (const BadBlob& b, std::ostream* os) { *os << b.what; }

// "VC2!", a count, then the text; the count may claim more than there is.
std::string stateBytes (const std::string& text, juce::uint32 count)
{
    std::string bytes = "VC2!";
    for (int i = 0; i < 4; ++i)
        bytes += (char) (count >> (8 * i));
    return bytes + text;
}

// The count equals the text's exact length.
std::string withCount (const std::string& text) { return stateBytes (text, (juce::uint32) text.size()); }

std::string deeplyNested()
{
    std::string text = "<?xml version=\"1.0\"?> <QZSpectralProcessor>";
    // 100000 unclosed PARAM tags, nested one inside another.
    for (int i = 0; i < 100000; ++i)
        text += "<PARAM>";
    return withCount (text);
}

const BadBlob badBlobs[] = {
    { "empty", "" },
    { "truncated", stateBytes ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QZSpectralProcessor uiWidth=\"2000\" preset=\"3\"", 2000) },
    { "not XML", withCount ("just some words") },
    { "wrong root tag", withCount ("<Other uiWidth=\"2000\"><PARAM id=\"depth\" value=\"1\"/></Other>") },
    { "huge count", stateBytes ("<QZSpectralProcessor/>", 0xffffffffu) },
    { "deeply nested", deeplyNested() },
};

class HostBadState : public ::testing::TestWithParam<BadBlob> {};

TEST_P (HostBadState, LeavesThePluginWorkingAndItsStateUnchanged)
{
    ScratchFolder scratch;
    const auto bad = scratch.file ("bad.state");
    writeAsHostChunk (bad, GetParam().bytes);
    writeWav (scratch.file ("in.wav"), makeTestSignal (2, 4800, 48000.0), 48000.0);

    const auto reference = scratch.file ("reference.state"), after = scratch.file ("after.state");
    // The reference render loads nothing; its saved state is what a fresh instance holds.
    runOnBundle ("render", { path (scratch.file ("in.wav")), path (scratch.file ("ref.wav")), "--save-state", path (reference) });
    const auto rendered = runOnBundle ("render", { path (scratch.file ("in.wav")), path (scratch.file ("out.wav")),
                                                   "--load-state", path (bad), "--save-state", path (after) });

    EXPECT_EQ ((int) rendered["outputLevels"]["nonFiniteSamples"], 0);
    // The output must stay audible, not just finite, after the bad load.
    EXPECT_GT ((double) rendered["outputLevels"]["rms"], 0.01);
    juce::MemoryBlock expected, actual;
    reference.loadFileAsData (expected);
    after.loadFileAsData (actual);
    // The saved states are compared byte for byte, so the bad blob must have left no trace.
    EXPECT_EQ (actual, expected);
}

// With no name generator, gtest names the cases by index, and PrintTo supplies the readable label.
INSTANTIATE_TEST_SUITE_P (Blobs, HostBadState, ::testing::ValuesIn (badBlobs));
