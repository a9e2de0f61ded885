/*
 * Checks the factory presets both as a table and as programs. Applying a program must set its
 * listed values, reset every other parameter to its default, derive band states from band gains,
 * and leave quality and bypass alone. Out-of-range program numbers must change nothing and tell
 * the host nothing. The table must hold 56 uniquely named presets over fixed categories, naming
 * only real parameters. Band-state derivation and band collision resolution are also tested
 * directly through setBand.
 */
#include "FactoryPresets.h"
#include "ProcessorParameterAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// Counts what the host hears: value changes and opened change gestures.
struct HostEvents : juce::AudioProcessorListener
{
    // changes counts value changes and gestures counts opened change gestures; ended gestures are
    // not counted.
    int changes = 0, gestures = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
};

// Moves every parameter, "quality" and "bypass" included, off its default.
void scramble (QZSpectralProcessor& processor)
{
    // Every parameter is set to the same normalised 0.37, so leftovers from before a program
    // change are visible afterwards.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.37f);
}

struct PresetCase
{
    int program;
    const char* name;
    std::map<juce::String, float> expected; // plain values; every other parameter at its default
};

void PrintTo (const PresetCase& c, std::ostream* os) { *os << c.program << " " << c.name; }

class PresetApplication : public ::testing::TestWithParam<PresetCase> {};

TEST_P (PresetApplication, SetsTabledValuesDefaultsAndBandStates)
{
    const auto& c = GetParam();
    QZSpectralProcessor processor;
    scramble (processor);
    // Captured after the scramble, so the test can show that a program change keeps the user's
    // quality and bypass.
    const auto quality = parameterFor (processor, ParamIDs::quality).getValue();
    const auto bypass = parameterFor (processor, ParamIDs::bypass).getValue();

    processor.setCurrentProgram (c.program);

    EXPECT_EQ (processor.getCurrentProgram(), c.program);
    EXPECT_EQ (processor.getProgramName (c.program), c.name);
    for (auto* parameter : processor.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        const auto& id = ranged.getParameterID();
        if (id == ParamIDs::quality)
            EXPECT_EQ (ranged.getValue(), quality);
        else if (id == ParamIDs::bypass)
            EXPECT_EQ (ranged.getValue(), bypass);
        else
        {
            const auto found = c.expected.find (id);
            // The expected value is the tabled plain value, or else the parameter's default
            // converted to plain units.
            const auto expected = found != c.expected.end() ? found->second : ranged.convertFrom0to1 (ranged.getDefaultValue());
            EXPECT_NEAR (plainValue (processor, id), expected, 1.0e-3f * std::max (1.0f, std::abs (expected))) << id;
        }
    }
}

// No preset lists a band state, so b3mode 1 in the de-ess case and b6mode and b7mode in the
// presence case come from their nonzero gains. Band states without a gain stay at 0.
INSTANTIATE_TEST_SUITE_P (Presets, PresetApplication, ::testing::Values (
    PresetCase { 0, "Init", {} },
    PresetCase { 2, "Vocal - de-ess",
                 { { "depth", 70 }, { "sharpness", 40 }, { "selectivity", 40 }, { "attack", 1 }, { "release", 60 },
                   { "range", 15 }, { "lowcut", 2000 }, { "b3freq", 7500 }, { "b3gain", 4 }, { "b3q", 0.7f },
                   { "b3mode", 1 }, { "perceptual", 30 }, { "transient", 0 } } },
    PresetCase { 10, "Sidechain - vocal pocket",
                 { { "perceptual", 50 }, { "protect", 0 }, { "sidechain", 1 }, { "depth", 50 }, { "selectivity", 30 },
                   { "sharpness", 35 }, { "attack", 5 }, { "release", 120 }, { "lowcut", 150 }, { "highcut", 12000 },
                   { "range", 8 } } },
    PresetCase { 11, "Vocal - female presence",
                 { { "depth", 50 }, { "sharpness", 55 }, { "selectivity", 45 }, { "range", 10 }, { "perceptual", 70 },
                   { "attack", 4 }, { "release", 80 }, { "lowcut", 180 }, { "transient", 30 },
                   { "b6freq", 2800 }, { "b6gain", 3 }, { "b6q", 0.9f }, { "b6mode", 1 },
                   { "b7freq", 5000 }, { "b7gain", 2 }, { "b7q", 1 }, { "b7mode", 1 } } },
    PresetCase { 30, "Kick - low boom",
                 { { "protect", 0 }, { "depth", 45 }, { "attack", 15 }, { "release", 180 }, { "transient", 70 },
                   { "lowcut", 30 }, { "highcut", 1000 }, { "perceptual", 0 } } },
    PresetCase { 55, "Live - guitar squeal guard",
                 { { "perceptual", 50 }, { "squeal", 80 }, { "depth", 30 }, { "selectivity", 60 }, { "range", 6 },
                   { "attack", 2 }, { "release", 60 }, { "lowcut", 200 } } }));

TEST (FactoryPresetList, HoldsFiftySixNamedPresetsInTwelveCategories)
{
    const auto& presets = getFactoryPresets();
    // 56 presets: the category counts below add up to 1 + 8 + 5 + 10 + 7 + 4 + 5 + 3 + 4 + 3 + 3 +
    // 3 = 56.
    ASSERT_EQ (presets.size(), 56u);

    std::map<juce::String, int> perCategory;
    std::set<juce::String> names;
    for (const auto& preset : presets)
    {
        ++perCategory[preset.category];
        names.insert (preset.name);
    }
    // The set must also hold 56 entries, meaning no two presets share a name.
    EXPECT_EQ (names.size(), 56u);
    const std::map<juce::String, int> expected {
        { "General", 1 }, { "Vocals", 8 }, { "Dialog and podcast", 5 }, { "Guitars", 10 }, { "Drums", 7 }, { "Bass", 4 },
        { "Mix and master", 5 }, { "Sidechain", 3 }, { "Keys and synths", 4 }, { "Strings and winds", 3 },
        { "Live and broadcast", 3 }, { "Sound design", 3 } };
    EXPECT_EQ (perCategory, expected);
}

TEST (FactoryPresetList, NamesOnlyExistingParametersOnceAndNoSwitchesTheUserOwns)
{
    QZSpectralProcessor processor;
    // Quality, bypass and delta stay the user's, and band states are derived from gains, so no
    // preset may list any of them.
    const std::set<juce::String> neverListed { ParamIDs::quality, ParamIDs::bypass, ParamIDs::delta,
                                               "b1mode", "b2mode", "b3mode", "b4mode", "b5mode", "b6mode", "b7mode", "b8mode" };
    for (const auto& preset : getFactoryPresets())
    {
        std::set<juce::String> seen;
        for (const auto& [id, value] : preset.values)
        {
            EXPECT_NE (processor.parameterState.getParameter (id), nullptr) << preset.name << ": " << id;
            EXPECT_TRUE (seen.insert (id).second) << preset.name << " lists " << id << " twice";
            EXPECT_EQ (neverListed.count (id), 0u) << preset.name << " lists " << id;
        }
    }
}

TEST (Programs, AreTheFactoryPresetsByNumber)
{
    QZSpectralProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 56);
    EXPECT_EQ (processor.getProgramName (52), "QZ Distortion Guitar Smoothing");
    // Index 56 is one past the last program; out-of-range names come back empty.
    EXPECT_EQ (processor.getProgramName (56), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
    // Renaming is ignored, and the factory name stays.
    processor.changeProgramName (1, "Renamed");
    EXPECT_EQ (processor.getProgramName (1), "Vocal - smooth harshness");
}

TEST (Programs, OutsideTheListChangeNothing)
{
    QZSpectralProcessor processor;
    // Starting from program 11 gives a known current program to compare against. INT_MIN covers a
    // value that cannot be negated.
    processor.setCurrentProgram (11);
    scramble (processor);
    const auto before = saveState (processor);

    HostEvents events;
    processor.addListener (&events);
    for (int program : { -1, 56, std::numeric_limits<int>::min() })
        processor.setCurrentProgram (program);
    processor.removeListener (&events);

    EXPECT_EQ (processor.getCurrentProgram(), 11);
    EXPECT_EQ (events.changes, 0);
    EXPECT_EQ (events.gestures, 0);
    EXPECT_EQ (saveState (processor), before);
}

TEST (Programs, ChangeEachParameterButQualityAndBypassInsideAGesture)
{
    QZSpectralProcessor processor;
    HostEvents events;
    processor.addListener (&events);
    processor.setCurrentProgram (0);
    processor.removeListener (&events);

    // The 52 are the 54 parameters less quality and bypass.
    EXPECT_EQ (events.gestures, 52 + 8); // 52 parameters, then the 8 band states
}

TEST (BandModesFromGains, SwitchOnExactlyTheBandsWithSensitivity)
{
    QZSpectralProcessor processor;
    // The arguments are band index, mode, Hz and sensitivity in dB. Modes become 1 exactly where
    // the gain is nonzero and 0 elsewhere, whatever the mode was before: -0.1 dB on an off band
    // gives 1, while an on band at 0 dB gives 0.
    setBand (processor, 0, 0, 60.0f, -0.1f);  // off, with sensitivity below zero
    setBand (processor, 1, 2, 150.0f, 0.0f);  // bypassed without sensitivity
    setBand (processor, 2, 2, 300.0f, 3.0f);  // bypassed with sensitivity
    setBand (processor, 3, 1, 600.0f, 0.0f);  // on without sensitivity

    processor.applyBandModesFromGains();

    const std::array<float, 8> expected { 1, 0, 1, 0, 0, 0, 0, 0 };
    for (size_t band = 0; band < 8; ++band)
        EXPECT_EQ (plainValue (processor, ParamIDs::bandMode[band]), expected[band]) << "band " << band + 1;
}

struct BandSetting
{
    size_t band;
    int mode;
    float hz, gainDb;
};

struct CollisionCase
{
    const char* name;
    std::vector<BandSetting> bands;    // all other bands "Off" at their defaults
    std::array<float, 8> expectedHz;
};

void PrintTo (const CollisionCase& c, std::ostream* os) { *os << c.name; }

class BandCollisions : public ::testing::TestWithParam<CollisionCase> {};

TEST_P (BandCollisions, MoveBandsWithoutSensitivityOffOccupiedPlaces)
{
    const auto& c = GetParam();
    QZSpectralProcessor processor;
    for (const auto& b : c.bands)
        setBand (processor, b.band, b.mode, b.hz, b.gainDb);

    processor.resolveBandCollisions();

    for (size_t band = 0; band < 8; ++band)
        EXPECT_NEAR (plainValue (processor, ParamIDs::bandFreq[band]), c.expectedHz[band], 0.01f) << "band " << band + 1;
}

// The rules the table shows: bands within a quarter octave (a ratio of 2^0.25 ≈ 1.19) share a
// place, and a band without sensitivity moves off it. It goes to its own default if free, else to
// an occupying band's default, else to the nearest free default. Example from the sixth case: band
// 4 at 300 collides with band 2, its own default 600 is held by band 1, band 2's default 150 is
// held by band 3, so it goes to 1200. 1300/1000 = 1.3 exceeds the quarter octave, so those bands
// stay.
INSTANTIATE_TEST_SUITE_P (Cases, BandCollisions, ::testing::Values (
    CollisionCase { "own default free", { { 0, 1, 150, 0 }, { 1, 1, 150, 3 } },
                    { 60, 150, 300, 600, 1200, 2500, 5000, 10000 } },
    CollisionCase { "own default taken, default of an occupying band", { { 0, 1, 60, 0 }, { 1, 1, 62, 3 } },
                    { 150, 62, 300, 600, 1200, 2500, 5000, 10000 } },
    CollisionCase { "lower band keeps its place", { { 4, 1, 1200, 0 }, { 5, 1, 1200, 0 } },
                    { 60, 150, 300, 600, 1200, 2500, 5000, 10000 } },
    CollisionCase { "bypassed band without sensitivity moves", { { 0, 2, 150, 0 }, { 1, 1, 150, 3 } },
                    { 60, 150, 300, 600, 1200, 2500, 5000, 10000 } },
    CollisionCase { "bypassed band with sensitivity holds, nearer free defaults lose to its default",
                    { { 0, 2, 150, 3 }, { 1, 1, 150, 0 } },
                    { 150, 60, 300, 600, 1200, 2500, 5000, 10000 } },
    CollisionCase { "no occupying band's default free: nearest free default",
                    { { 0, 1, 600, 0 }, { 1, 1, 300, 0 }, { 2, 1, 150, 3 }, { 3, 1, 300, 0 } },
                    { 600, 300, 150, 1200, 1200, 2500, 5000, 10000 } },
    CollisionCase { "bands that are off occupy nothing", { { 0, 0, 150, 3 }, { 1, 1, 150, 0 } },
                    { 150, 150, 300, 600, 1200, 2500, 5000, 10000 } },
    CollisionCase { "bands more than a quarter octave apart stay", { { 0, 1, 1000, 3 }, { 1, 1, 1300, 0 } },
                    { 1000, 1300, 300, 600, 1200, 2500, 5000, 10000 } }));
}
