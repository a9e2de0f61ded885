/*
 * Tests how the processor saves and restores its state blob: a four-byte magic, a little-endian
 * byte count, one line of XML and a closing zero byte. The XML holds uiWidth, uiHeight, preset and
 * one PARAM element per parameter. EditedState takes a fresh instance's state and rewrites single
 * attributes or elements, so a test changes exactly one thing and restores the result. Cases cover
 * round trips for every preset, clamping of attributes and values, defaults for non-finite or
 * missing values, older states without band modes or protect, and malformed blobs, each of which
 * must leave the saved bytes unchanged. The A/B tests check that the two compare slots stay
 * outside the saved state.
 */
#include "ProcessorParameterAccess.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Parses the binary format with JUCE's reader so a saved state can be inspected or edited.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Wraps XML back into the binary format, so an edited document restores like a normal blob.
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// A fresh instance's state, edited: the way older versions and other hosts'
// states differ from ours.
struct EditedState
{
    // Each EditedState starts from a newly built processor's defaults, so earlier edits or presets
    // never leak in.
    EditedState()
    {
        QZSpectralProcessor fresh;
        xml = xmlOf (saveState (fresh));
    }

    // Finds the PARAM child whose id matches and throws if there is none, so a misspelt ID fails
    // the test instead of editing nothing.
    juce::XmlElement& param (const juce::String& id)
    {
        auto* child = xml->getChildByAttribute ("id", id);
        if (child == nullptr)
            throw std::runtime_error (("no PARAM " + id).toStdString());
        return *child;
    }

    // Returns itself so edits chain before blob().
    EditedState& set (const juce::String& id, const juce::String& value)
    {
        param (id).setAttribute ("value", value);
        return *this;
    }

    EditedState& remove (const juce::String& id)
    {
        // Deletes the element, giving a state that lacks this parameter altogether.
        xml->removeChildElement (&param (id), true);
        return *this;
    }

    juce::MemoryBlock blob() const { return blobOf (*xml); }

    std::unique_ptr<juce::XmlElement> xml;
};

TEST (SavedState, FreshInstanceHasTheDocumentedLayout)
{
    QZSpectralProcessor processor;
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    const auto size = block.getSize();

    // Nine bytes of framing: four of magic, four of count and the closing zero.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The count covers only the text between the header and the closing zero: a 1009-byte blob
    // carries 1000.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) size - 9);
    // The XML must be written on a single line: the declaration, a space, then the root element.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                                  "<QZSpectralProcessor uiWidth=\"1200\" uiHeight=\"720\" preset=\"0\"><PARAM id=\""))
        << text.substring (0, 120);

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    // The root has exactly uiWidth, uiHeight and preset.
    EXPECT_EQ (xml->getNumAttributes(), 3);
    std::set<juce::String> ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("value"));
        ids.insert (child->getStringAttribute ("id"));
    }
    // 54 PARAM children, whose ids must equal the processor's parameter IDs with no extras or
    // gaps.
    EXPECT_EQ (xml->getNumChildElements(), 54);
    std::set<juce::String> parameterIDs;
    for (auto* parameter : processor.getParameters())
        parameterIDs.insert (dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID());
    EXPECT_EQ (ids, parameterIDs);
}

// Compares normalised values index by index, relying on both processors listing parameters in the
// same order; a mismatch is reported with b's parameter ID.
void expectSameParameters (QZSpectralProcessor& a, QZSpectralProcessor& b, const juce::String& what)
{
    const auto& parametersOfB = b.getParameters();
    for (int i = 0; i < parametersOfB.size(); ++i)
        EXPECT_NEAR (a.getParameters()[i]->getValue(), parametersOfB[i]->getValue(), 1.0e-6f)
            << what << ": " << dynamic_cast<juce::RangedAudioParameter&> (*parametersOfB[i]).getParameterID();
}

TEST (SavedState, RestoresInAnotherInstanceForDefaultsAndEveryPreset)
{
    // Program -1 skips setCurrentProgram to test the defaults, and 0 to 55 cover each preset; the
    // restored currentProgram is the program, or 0 for the defaults.
    for (int program = -1; program < 56; ++program)
    {
        const auto what = "program " + juce::String (program);
        QZSpectralProcessor original;
        if (program >= 0)
            original.setCurrentProgram (program);
        // A non-default width shows that the UI size travels with the state.
        original.uiWidth = 1500;
        const auto first = saveState (original);

        QZSpectralProcessor restored;
        restoreState (restored, first);
        expectSameParameters (original, restored, what);
        EXPECT_EQ (restored.uiWidth, 1500) << what;
        EXPECT_EQ (restored.currentProgram, std::max (program, 0)) << what;

        // A restored state saves to the same bytes, in a fresh instance and
        // when restored again into the same one.
        EXPECT_EQ (saveState (restored), first) << what;
        restoreState (restored, first);
        EXPECT_EQ (saveState (restored), first) << what << ", same instance";
    }
}

struct AttributeCase
{
    // A root attribute to change, its new text or nullptr to remove it, and the width, height and
    // preset expected after restore.
    const char* attribute;
    const char* text;
    int expectedWidth, expectedHeight, expectedPreset;
};

void PrintTo (const AttributeCase& c, std::ostream* os) { *os << c.attribute << "=" << c.text; }

class StateAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P (StateAttributes, AreClampedOnRestore)
{
    const auto& c = GetParam();
    EditedState state;
    if (c.text == nullptr)
        state.xml->removeAttribute (c.attribute);
    else
        state.xml->setAttribute (c.attribute, c.text);

    QZSpectralProcessor processor;
    // The processor starts at 1000 × 600 on program 7, and every expected value differs, so each
    // must come from the restored state.
    processor.uiWidth = 1000;
    processor.uiHeight = 600;
    processor.setCurrentProgram (7);
    restoreState (processor, state.blob());

    EXPECT_EQ (processor.uiWidth, c.expectedWidth);
    EXPECT_EQ (processor.uiHeight, c.expectedHeight);
    EXPECT_EQ (processor.currentProgram, c.expectedPreset);
}

// Width is clamped to 840..2400 and height to 504..1440, and an unparsable width gives the
// minimum. Missing attributes take 1200, 720 and preset 0, and presets outside 0..55 give 0.
INSTANTIATE_TEST_SUITE_P (Cases, StateAttributes, ::testing::Values (
    AttributeCase { "uiWidth", "5000", 2400, 720, 0 },
    AttributeCase { "uiWidth", "100", 840, 720, 0 },
    AttributeCase { "uiWidth", "1601", 1601, 720, 0 },
    AttributeCase { "uiWidth", "wide", 840, 720, 0 },
    AttributeCase { "uiWidth", nullptr, 1200, 720, 0 },
    AttributeCase { "uiHeight", "200", 1200, 504, 0 },
    AttributeCase { "uiHeight", "2000", 1200, 1440, 0 },
    AttributeCase { "uiHeight", nullptr, 1200, 720, 0 },
    AttributeCase { "preset", "-3", 1200, 720, 0 },
    AttributeCase { "preset", "55", 1200, 720, 55 },
    // Past the last program the host's program parameter would apply preset 55
    // over the restored parameters.
    AttributeCase { "preset", "56", 1200, 720, 0 },
    AttributeCase { "preset", "99", 1200, 720, 0 },
    AttributeCase { "preset", nullptr, 1200, 720, 0 }));

// All parameters, including quality and bypass, restore to the source's plain values. Out-of-range
// text is then clamped: depth 250 to 100, lowcut 5 to 20 and stereo 7 to 2.
TEST (StateRestore, SetsParametersFromTheStateAndClampsThem)
{
    QZSpectralProcessor source;
    source.setCurrentProgram (11);
    setPlainValue (source, ParamIDs::quality, 4.0f);
    setPlainValue (source, ParamIDs::bypass, 1.0f);
    const auto blob = saveState (source);

    QZSpectralProcessor processor;
    restoreState (processor, blob);
    for (auto* parameter : source.getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
        EXPECT_EQ (plainValue (processor, id), plainValue (source, id)) << id;
    }

    restoreState (processor, EditedState().set ("depth", "250").set ("lowcut", "5").set ("stereo", "7").blob());
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 100.0f);
    EXPECT_EQ (plainValue (processor, ParamIDs::lowcut), 20.0f);
    EXPECT_EQ (plainValue (processor, ParamIDs::stereo), 2.0f);
}

// Each non-finite spelling, and 1e999, which overflows to infinity, gives the parameter's default:
// mix 100, tilt 0 and band 1 frequency 60 Hz. The raw atomics are checked too, since
// makeEngineParams reads those.
TEST (StateRestore, NonFiniteValuesGiveTheDefault)
{
    for (const char* text : { "nan", "inf", "-inf", "NaN", "1e999" })
    {
        QZSpectralProcessor processor;
        restoreState (processor, EditedState().set ("mix", text).set ("tilt", text).set ("b1freq", text).blob());

        EXPECT_EQ (plainValue (processor, ParamIDs::mix), 100.0f) << text;
        EXPECT_EQ (plainValue (processor, ParamIDs::tilt), 0.0f) << text;
        EXPECT_EQ (plainValue (processor, ParamIDs::bandFreq[0]), 60.0f) << text;
        EXPECT_TRUE (std::isfinite (processor.rawValues.mix->load())) << text;
        EXPECT_TRUE (std::isfinite (processor.rawValues.tilt->load())) << text;
    }
}

// A PARAM without a value resets that parameter to its default (depth 50), while a missing PARAM
// leaves the current value (sharpness stays 80).
TEST (StateRestore, ParameterWithoutValueTakesItsDefaultAndWithoutChildKeepsItsValue)
{
    EditedState state;
    state.param (ParamIDs::depth).removeAttribute ("value");
    state.remove (ParamIDs::sharpness);

    QZSpectralProcessor processor;
    setPlainValue (processor, ParamIDs::depth, 80.0f);
    setPlainValue (processor, ParamIDs::sharpness, 80.0f);
    restoreState (processor, state.blob());

    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 50.0f);
    EXPECT_EQ (plainValue (processor, ParamIDs::sharpness), 80.0f);
}

// A state without a protect element sets protect to 0 rather than keeping 80, while the fresh
// state restores its 60.
TEST (OlderStates, WithoutProtectRestoreProtectOff)
{
    QZSpectralProcessor processor;
    setPlainValue (processor, ParamIDs::protect, 80.0f);
    restoreState (processor, EditedState().remove (ParamIDs::protect).blob());
    EXPECT_EQ (plainValue (processor, ParamIDs::protect), 0.0f);

    restoreState (processor, EditedState().blob());
    EXPECT_EQ (plainValue (processor, ParamIDs::protect), 60.0f);
}

TEST (OlderStates, WithoutBandStatesSwitchOnTheBandsWithSensitivity)
{
    EditedState state;
    for (const auto& id : ParamIDs::bandMode)
        state.remove (id);
    state.set ("b3gain", "3").set ("b5gain", "-0.1");

    QZSpectralProcessor processor;
    for (size_t band = 0; band < 8; ++band)
        setPlainValue (processor, ParamIDs::bandMode[band], 2.0f);
    restoreState (processor, state.blob());

    const std::array<float, 8> expected { 0, 0, 1, 0, 1, 0, 0, 0 };
    for (size_t band = 0; band < 8; ++band)
        EXPECT_EQ (plainValue (processor, ParamIDs::bandMode[band]), expected[band]) << "band " << band + 1;
}

// Once b1mode is present, band 1 follows it and bands 2 to 8 keep their earlier modes, despite the
// nonzero gain on band 2.
TEST (OlderStates, WithOnlyTheFirstBandStateKeepTheOthers)
{
    EditedState state;
    for (size_t band = 1; band < 8; ++band)
        state.remove (ParamIDs::bandMode[band]);
    state.set ("b1mode", "1").set ("b1gain", "2").set ("b2gain", "3").set ("b4freq", "2000");

    QZSpectralProcessor processor;
    const std::array<float, 8> before { 0, 0, 2, 1, 0, 2, 0, 1 };
    for (size_t band = 0; band < 8; ++band)
        setPlainValue (processor, ParamIDs::bandMode[band], before[band]);
    restoreState (processor, state.blob());

    EXPECT_EQ (plainValue (processor, ParamIDs::bandMode[0]), 1.0f);
    for (size_t band = 1; band < 8; ++band)
        EXPECT_EQ (plainValue (processor, ParamIDs::bandMode[band]), before[band]) << "band " << band + 1;
}

// Two On bands collide at 150 Hz: band 1, at 0 dB, ends at 60 Hz, while band 2, at 3 dB, keeps 150
// Hz.
TEST (StateRestore, TidiesCollidingBands)
{
    auto blob = EditedState().set ("b1mode", "1").set ("b1freq", "150").set ("b1gain", "0")
                             .set ("b2mode", "1").set ("b2freq", "150").set ("b2gain", "3").blob();
    QZSpectralProcessor processor;
    restoreState (processor, blob);
    EXPECT_NEAR (plainValue (processor, ParamIDs::bandFreq[0]), 60.0f, 0.01f);
    EXPECT_NEAR (plainValue (processor, ParamIDs::bandFreq[1]), 150.0f, 0.01f);
}

// The root tag is matched without regard to case, and the width attribute set on it still applies.
TEST (StateRestore, AcceptsTheRootTagInAnyCase)
{
    EditedState lower;
    lower.xml->setTagName ("qzspectralprocessor");
    lower.set ("depth", "77").xml->setAttribute ("uiWidth", 1400);
    QZSpectralProcessor processor;
    restoreState (processor, lower.blob());
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 77.0f);
    EXPECT_EQ (processor.uiWidth, 1400);
}

// An extra attribute holding multi-byte UTF-8 text does not stop the restore.
TEST (StateRestore, AcceptsTextBeyondAscii)
{
    EditedState state;
    state.set ("depth", "77").xml->setAttribute ("note", juce::String::fromUTF8 ("Gesang \xe2\x80\x93 H\xc3\xb6hen \xf0\x9f\x8e\xa4"));
    QZSpectralProcessor processor;
    restoreState (processor, state.blob());
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 77.0f);
}

// A processor away from every default, so that any change a bad blob makes shows.
struct BadBlobs : ::testing::Test
{
    // Program 11, quality 0 and a 1500 × 900 UI move the processor away from its defaults; before
    // keeps the saved bytes for comparison.
    BadBlobs()
    {
        processor.setCurrentProgram (11);
        setPlainValue (processor, ParamIDs::quality, 0.0f);
        processor.uiWidth = 1500;
        processor.uiHeight = 900;
        before = saveState (processor);
    }

    // After a rejected blob, the next save must be byte-identical, covering parameters, UI size
    // and preset.
    void expectUntouchedBy (const juce::MemoryBlock& blob, const juce::String& what)
    {
        restoreState (processor, blob);
        EXPECT_EQ (saveState (processor), before) << what;
    }

    QZSpectralProcessor processor;
    juce::MemoryBlock before;
};

// Keeps embedded zero bytes, since the size comes from the string and not from a terminator.
juce::MemoryBlock bytes (const std::string& text)
{
    return { text.data(), text.size() };
}

// Writes count little-endian into bytes 4 to 7: 0x80000000 becomes 00 00 00 80.
juce::MemoryBlock withCount (juce::MemoryBlock blob, juce::uint32 count)
{
    auto* countBytes = static_cast<std::uint8_t*> (blob.getData()) + 4;
    for (int i = 0; i < 4; ++i)
        countBytes[i] = (std::uint8_t) (count >> (8 * i));
    return blob;
}

// Frames text the way a saved state is framed (magic, count, text and closing zero), without the
// XML declaration.
juce::MemoryBlock blobOfText (const std::string& text)
{
    return withCount (bytes ("VC2!" + std::string (4, '\0') + text + '\0'), (juce::uint32) text.size());
}

TEST_F (BadBlobs, LeaveTheStateUntouched)
{
    // A null pointer with size 0 is refused like an empty blob.
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (saveState (processor), before) << "null";

    const auto valid = EditedState().blob();
    expectUntouchedBy ({}, "empty");
    expectUntouchedBy (bytes ("VC2!"), "magic only");
    expectUntouchedBy (bytes (std::string ("VC2!\0\0\0\0", 8)), "header only");
    expectUntouchedBy (bytes ("<?xml version=\"1.0\"?><QZSpectralProcessor/>"), "bare XML without header");
    // A count of 0, one with the top bit set, or all ones is refused even though valid XML
    // follows.
    expectUntouchedBy (withCount (valid, 0), "count 0");
    expectUntouchedBy (withCount (valid, 0x80000000u), "count with top bit");
    expectUntouchedBy (withCount (valid, 0xffffffffu), "count -1");
    // Valid framing, but a foreign root tag.
    expectUntouchedBy (blobOf (*juce::parseXML ("<OtherPlugin uiWidth=\"2000\"><PARAM id=\"depth\" value=\"1\"/></OtherPlugin>")),
                       "another system's root tag");
    expectUntouchedBy (bytes (std::string ("VC2!\x20\0\0\0this is not XML at all, no way\0", 40)), "not XML");
    // A duplicated attribute or a duplicated PARAM id rejects the whole blob rather than applying
    // either value.
    expectUntouchedBy (blobOfText ("<QZSpectralProcessor><PARAM id=\"lowcut\" value=\"800\" value=\"0\"/></QZSpectralProcessor>"),
                       "an attribute given twice");
    expectUntouchedBy (blobOfText ("<QZSpectralProcessor><PARAM id=\"b2mode\" value=\"2\"/><PARAM id=\"b2mode\" value=\"1\"/>"
                                   "</QZSpectralProcessor>"),
                       "a parameter given twice");
    expectUntouchedBy (blobOfText ("<QZSpectralProcessor uiWidth=\"1500\"><P\xc1\xad/></QZSpectralProcessor>"),
                       "an overlong UTF-8 form");
    expectUntouchedBy (blobOfText ("<QZSpectralProcessor uiWidth=\"2000\"><PARAM id=\"depth\" value=\"3\xf4\"/></QZSpectralProcessor>"),
                       "text that is not UTF-8");

    // 8 MiB of noise from a fixed seed, identical on every run, restored first bare and then
    // behind a header.
    juce::MemoryBlock garbage (8 << 20);
    juce::Random random (42);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());
    expectUntouchedBy (garbage, "8 MB of noise");
    garbage.copyFrom ("VC2!\xf7\xff\x7f\x00", 0, 8);
    expectUntouchedBy (garbage, "8 MB of noise with a header");
}

TEST_F (BadBlobs, TruncatedAnywhereLeaveTheStateUntouched)
{
    const auto valid = EditedState().set ("depth", "12").blob();
    // Every cut that loses more than the closing zero is refused; ASSERT stops at the first
    // failing size instead of reporting every later one.
    for (size_t size = 0; size + 1 < valid.getSize(); ++size)
    {
        processor.setStateInformation (valid.getData(), (int) size);
        ASSERT_EQ (saveState (processor), before) << "cut to " << size << " of " << valid.getSize() << " bytes";
    }

    // The whole blob restores, so the cuts failed only because of their length.
    restoreState (processor, valid);
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 12.0f) << "the whole blob restores";
}

TEST_F (BadBlobs, CountBeyondTheDataIsCutToTheData)
{
    // A count of 0x7fffffff reaching past the end, with no closing zero, is cut to the bytes
    // present and still restores depth 12.
    auto valid = EditedState().set ("depth", "12").blob();
    valid.setSize (valid.getSize() - 1);  // drop the closing zero byte
    restoreState (processor, withCount (valid, 0x7fffffffu));
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 12.0f);
}

// Documents that would crash or hang JUCE's XML reader.
TEST_F (BadBlobs, ThatTheXmlReaderCannotSurviveAreRefused)
{
    // 200000 unclosed PARAM elements, each nested inside the one before.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QZSpectralProcessor>";
    std::string nested = head;
    for (int i = 0; i < 200000; ++i)
        nested += "<PARAM>";
    expectUntouchedBy (blobOfText (nested + "</QZSpectralProcessor>"), "200000 levels deep");

    // A processing instruction directly followed by text.
    expectUntouchedBy (blobOfText (head + "<?x?>a</QZSpectralProcessor>"), "processing instruction before text");
}

// Selecting B on a fresh processor keeps the live settings and changes only abSlot.
TEST (ABCompare, FreshSwitchToBKeepsTheSettingsAndSetsTheSlot)
{
    QZSpectralProcessor processor;
    setPlainValue (processor, ParamIDs::depth, 70.0f);
    processor.selectABSlot (1);
    EXPECT_EQ (processor.abSlot, 1);
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 70.0f);
}

// Switching stores the live settings in the slot being left and loads the other one. A keeps depth
// 70 with band 1 Off, and B keeps depth 20 with band 1 On at 150 Hz, untouched by any tidying. The
// current program stays 3.
TEST (ABCompare, SwitchingBringsBackEachSlotsSettings)
{
    QZSpectralProcessor processor;
    processor.setCurrentProgram (3);
    setPlainValue (processor, ParamIDs::depth, 70.0f);
    processor.selectABSlot (1);
    setPlainValue (processor, ParamIDs::depth, 20.0f);
    setBand (processor, 0, 1, 150.0f, 0.0f); // a band that a restore would tidy away

    processor.selectABSlot (0);
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 70.0f);
    EXPECT_EQ (plainValue (processor, ParamIDs::bandMode[0]), 0.0f);

    processor.selectABSlot (1);
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 20.0f);
    EXPECT_EQ (plainValue (processor, ParamIDs::bandMode[0]), 1.0f);
    EXPECT_EQ (processor.currentProgram, 3);
}

// Slots clamp to 0 or 1, and reselecting the active slot stores nothing, so leaving B for A brings
// back A's depth 70.
TEST (ABCompare, OutOfRangeSlotsClampAndTheActiveSlotStoresNothing)
{
    QZSpectralProcessor processor;
    setPlainValue (processor, ParamIDs::depth, 70.0f);
    processor.selectABSlot (7);
    EXPECT_EQ (processor.abSlot, 1);
    setPlainValue (processor, ParamIDs::depth, 20.0f);
    processor.selectABSlot (1); // stores nothing: B is not saved over A
    processor.selectABSlot (-2);
    EXPECT_EQ (processor.abSlot, 0);
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 70.0f);
}

// copyStateToOtherSlot writes the live settings into B and stays on A, so later edits on A leave B
// at 70.
TEST (ABCompare, CopyFillsTheOtherSlotOnly)
{
    QZSpectralProcessor processor;
    setPlainValue (processor, ParamIDs::depth, 70.0f);
    processor.copyStateToOtherSlot();
    EXPECT_EQ (processor.abSlot, 0);
    setPlainValue (processor, ParamIDs::depth, 20.0f);

    processor.selectABSlot (1);
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 70.0f);
    processor.selectABSlot (0);
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 20.0f);
}

// A host restore replaces the active slot's live settings (B becomes 40) and leaves A and abSlot
// alone. The saved state carries no slots, so another instance restoring it starts on A with B
// empty.
TEST (ABCompare, SlotsSurviveAHostRestoreAndAreNeverSaved)
{
    QZSpectralProcessor processor;
    setPlainValue (processor, ParamIDs::depth, 70.0f);
    processor.selectABSlot (1);
    setPlainValue (processor, ParamIDs::depth, 20.0f);
    const auto saved = saveState (processor);

    restoreState (processor, EditedState().set ("depth", "40").blob());
    EXPECT_EQ (processor.abSlot, 1);
    processor.selectABSlot (0);
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 70.0f);
    processor.selectABSlot (1);
    EXPECT_EQ (plainValue (processor, ParamIDs::depth), 40.0f);

    QZSpectralProcessor elsewhere;
    restoreState (elsewhere, saved);
    EXPECT_EQ (elsewhere.abSlot, 0);
    elsewhere.selectABSlot (1); // B is empty here: nothing of the slots travelled with the state
    EXPECT_EQ (plainValue (elsewhere, ParamIDs::depth), 20.0f);
}
}
