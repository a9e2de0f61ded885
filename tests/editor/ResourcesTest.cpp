#include "Resources.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{

struct Lookup
{
    const char* data;
    int size;
};

Lookup lookUp (const char* name)
{
    int size = 123; // a stale value the lookup must overwrite
    const auto* data = getNamedResource (name, size);
    return { data, size };
}

TEST (NamedResources, ReadmeIsEmbeddedByteForByte)
{
    const auto readme = lookUp ("assets_txt");
    ASSERT_NE (readme.data, nullptr);
    ASSERT_EQ (readme.size, 476);

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (juce::File (QZ_RESOURCES_DIR).getChildFile ("assets.txt").loadFileAsData (onDisk));
    EXPECT_EQ (juce::MemoryBlock (readme.data, (size_t) readme.size), onDisk);
    EXPECT_TRUE (juce::String::fromUTF8 (readme.data, readme.size).startsWith ("QZ Spectral Processor - artwork\n"));
}

// Whether a build carries a typeface is the build's choice (the Linux build
// its stand-in, the Windows build none); one it carries is a font file.
TEST (NamedResources, AnEmbeddedFontIsAFontFile)
{
    for (const auto* name : { "font_ttf", "font_otf" })
    {
        const auto font = lookUp (name);
        if (font.data == nullptr)
            continue;

        ASSERT_GT (font.size, 12) << name;

        // TrueType starts with version 1.0 or the tag "true", OpenType with
        // CFF outlines with "OTTO".
        const auto* bytes = reinterpret_cast<const unsigned char*> (font.data);
        const bool trueType = (bytes[0] == 0 && bytes[1] == 1 && bytes[2] == 0 && bytes[3] == 0)
                              || std::memcmp (font.data, "true", 4) == 0;
        EXPECT_TRUE (trueType || std::memcmp (font.data, "OTTO", 4) == 0) << name;
    }
}

// Windows ships the design's typeface, so the Windows build embeds only a font
// the resources folder holds; Linux has none, so the Linux build always
// carries one, its stand-in when the folder holds none.
TEST (NamedResources, FontEmbeddedWhereTheSystemLacksTheDesignTypeface)
{
   #if JUCE_WINDOWS
    const juce::File folder (QZ_RESOURCES_DIR);
    const bool expected = folder.getChildFile ("font.ttf").existsAsFile() || folder.getChildFile ("font.otf").existsAsFile();
   #else
    const bool expected = true;
   #endif
    EXPECT_EQ (lookUp ("font_ttf").data != nullptr || lookUp ("font_otf").data != nullptr, expected);
}

TEST (NamedResources, ArtworkIsEmbeddedExactlyWhenTheFolderHoldsIt)
{
    // Each image is optional: a file dropped into the resources folder is
    // embedded under its name with the point made an underscore.
    for (const auto* fileName : { "background.jpg", "background.png", "knob.png", "logo.png", "font.otf" })
    {
        const auto file = juce::File (QZ_RESOURCES_DIR).getChildFile (fileName);
        const auto found = lookUp (juce::String (fileName).replaceCharacter ('.', '_').toRawUTF8());

        if (file.existsAsFile())
        {
            EXPECT_NE (found.data, nullptr) << fileName;
            EXPECT_EQ (found.size, (int) file.getSize()) << fileName;
        }
        else
        {
            EXPECT_EQ (found.data, nullptr) << fileName;
            EXPECT_EQ (found.size, 0) << fileName;
        }
    }
}

TEST (NamedResources, UnknownNullAndEmptyNamesGiveNothing)
{
    for (const auto* name : { "nosuch", "assets.txt", "ASSETS_TXT", "assets_tx", "\xe9\x80\xff" })
    {
        const auto found = lookUp (name);
        EXPECT_EQ (found.data, nullptr) << name;
        EXPECT_EQ (found.size, 0) << name;
    }

    const auto empty = lookUp ("");
    EXPECT_EQ (empty.data, nullptr);
    EXPECT_EQ (empty.size, 0);

    const auto null = lookUp (nullptr);
    EXPECT_EQ (null.data, nullptr);
    EXPECT_EQ (null.size, 0);
}

TEST (NamedResources, HashReadsBytesAsSigned)
{
    struct Case { const char* name; unsigned int hash; };
    const Case cases[] {
        { "", 0u },
        { "a", 97u },
        { "ab", 97u * 31u + 98u },
        { "\x80", 0xffffff80u },                  // 128 counts as -128
        { "\xff", 0xffffffffu },                  // 255 counts as -1
        { "a\xe9", 97u * 31u - 23u },             // 233 counts as -23
        { "\xe9" "a", 0xffffffe9u * 31u + 97u },  // the product wraps modulo 2^32
        { "assets_txt", 0x8001ebb4u },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resourceNameHash (c.name), c.hash) << c.name;
}

} // namespace
