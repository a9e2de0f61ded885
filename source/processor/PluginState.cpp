#include "Parameters.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
const juce::Identifier uiWidthProperty { "uiWidth" };
const juce::Identifier uiHeightProperty { "uiHeight" };
const juce::Identifier presetProperty { "preset" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier parameterType { "PARAM" };

constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!"

// A saved state holds 56 elements.
constexpr std::ptrdiff_t maximumMarkupCount = 1024;

// Well-formed UTF-8. JUCE's own check lets overlong forms through, which its
// strings read as ASCII but its XML writer does not give back as they came.
bool isWellFormedUtf8 (const char* text, int length)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text);
    for (int i = 0; i < length;)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const int extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;
        if (extra == 0 || i + extra >= length)
            return false;

        juce::uint32 codePoint = lead & (0x3fu >> extra);
        for (int k = 1; k <= extra; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        const juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

// JUCE 7.0.5 mishandles some documents that no saved state is: its strings step
// over the end of text that is not valid UTF-8, and its XML reader and the value
// tree recurse once per nesting level, which needs a '<' each.
bool isSafeText (const char* text, int length)
{
    return isWellFormedUtf8 (text, length)
        && std::count (text, text + length, '<') <= maximumMarkupCount;
}

// Its XML reader also takes a document cut off inside its root's start tag for
// a whole one, and never returns from a processing instruction followed by text
// inside an element; a state's only processing instruction is its declaration.
bool isSafeDocument (const juce::String& xml)
{
    if (! xml.trimEnd().endsWithChar ('>'))
        return false;

    const auto body = xml.trimStart().startsWith ("<?xml") ? xml.fromFirstOccurrenceOf ("?>", false, false) : xml;
    return ! body.contains ("<?");
}

// The XML of a state blob: the magic, a positive count, then that many bytes of
// text, cut to the bytes present.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int size)
{
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return {};

    const auto count = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (count <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = std::min (size - 8, count);
    if (! isSafeText (text, length))
        return {};

    const auto xml = juce::String::fromUTF8 (text, length);
    if (! isSafeDocument (xml))
        return {};

    return juce::parseXML (xml);
}

// JUCE's reader keeps an attribute that an element gives twice (which is not
// well-formed XML), and the value tree then holds two properties of one name:
// it reads the first and saves the last.
bool hasRepeatedProperties (const juce::ValueTree& tree)
{
    std::set<juce::String> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (! names.insert (tree.getPropertyName (i).toString()).second)
            return true;

    for (const auto& child : tree)
        if (hasRepeatedProperties (child))
            return true;

    return false;
}

// Two children for one parameter, which no saved state has: JUCE's parameter
// state would take its value from the last, the restore below from the first.
bool hasRepeatedParameterIDs (const juce::ValueTree& tree)
{
    std::set<juce::String> ids;
    for (const auto& child : tree)
        if (child.hasProperty (idProperty) && ! ids.insert (child[idProperty].toString()).second)
            return true;

    return false;
}

// A saved "nan" or "inf" would pass the parameters' clamping and reach the
// audio; without its value a parameter takes its default instead.
void dropNonFiniteValues (juce::ValueTree& tree)
{
    for (auto child : tree)
        if (child.hasProperty (valueProperty) && ! std::isfinite ((double) child[valueProperty]))
            child.removeProperty (valueProperty, nullptr);
}

bool hasChildWithID (const juce::ValueTree& tree, const juce::String& parameterID)
{
    return tree.getChildWithProperty (idProperty, parameterID).isValid();
}

// JUCE 7's replaceState gives a parameter that the tree lacks its default; a
// state saved before that parameter existed should leave it as it is.
void addMissingParameters (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! hasChildWithID (tree, ranged->getParameterID()))
                tree.appendChild (juce::ValueTree (parameterType, { { idProperty, ranged->getParameterID() },
                                                                    { valueProperty, ranged->convertFrom0to1 (ranged->getValue()) } }),
                                  nullptr);
}
}

void QZSpectralProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = parameterState.copyState();
    tree.setProperty (uiWidthProperty, uiWidth, nullptr);
    tree.setProperty (uiHeightProperty, uiHeight, nullptr);
    tree.setProperty (presetProperty, currentProgram, nullptr);

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void QZSpectralProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameterState.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (hasRepeatedProperties (tree) || hasRepeatedParameterIDs (tree))
        return;

    uiWidth = juce::jlimit (840, 2400, (int) tree.getProperty (uiWidthProperty, 1200));
    uiHeight = juce::jlimit (504, 1440, (int) tree.getProperty (uiHeightProperty, 720));

    // A number past the last program would make the host's program parameter
    // select the last preset and overwrite the parameters restored here.
    const int preset = tree.getProperty (presetProperty, 0);
    currentProgram = juce::isPositiveAndBelow (preset, getNumPrograms()) ? preset : 0;

    const bool hasProtect = hasChildWithID (tree, ParamIDs::protect);
    const bool hasBandModes = hasChildWithID (tree, ParamIDs::bandMode[0]);

    dropNonFiniteValues (tree);
    addMissingParameters (tree, getParameters());
    parameterState.replaceState (tree);

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto child = tree.getChildWithProperty (idProperty, ranged->getParameterID());
        if (! child.hasProperty (valueProperty))
            continue;

        const auto target = ranged->convertTo0to1 ((float) (double) child[valueProperty]);
        if (std::abs (ranged->getValue() - target) > 1.0e-6f)
            ranged->setValueNotifyingHost (target);
    }

    // States from before note protection existed restore with it off.
    if (! hasProtect)
        if (auto* protect = parameterState.getParameter (ParamIDs::protect))
            protect->setValueNotifyingHost (protect->convertTo0to1 (0.0f));

    // States from before band states existed: a band is on where it has sensitivity.
    if (! hasBandModes)
        applyBandModesFromGains();

    resolveBandCollisions();
}

void QZSpectralProcessor::selectABSlot (int slot)
{
    slot = juce::jlimit (0, 1, slot);
    if (slot == abSlot)
        return;

    abStates[(size_t) abSlot] = parameterState.copyState();

    if (abStates[(size_t) slot].isValid())
        parameterState.replaceState (abStates[(size_t) slot].createCopy());

    abSlot = slot;
}

void QZSpectralProcessor::copyStateToOtherSlot()
{
    abStates[(size_t) (1 - abSlot)] = parameterState.copyState();
}
