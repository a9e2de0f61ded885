/*
 * Holds the built-in presets as a table of parameter IDs with plain values and offers them to the
 * host as programs. getNumPrograms and getProgramName only read the table. setCurrentProgram walks
 * every ranged parameter and writes either the preset's value or the parameter's default, then
 * derives the band modes from the band gains. A preset is therefore a whole state: any parameter
 * it leaves out goes back to its default rather than keeping its current value. Quality and bypass
 * are the exceptions, since no preset load touches them.
 */
#include "FactoryPresets.h"

#include "Parameters.h"
#include "PluginProcessor.h"

// The table is a function-local static built on the first call and shared by every later call, so
// the returned reference stays valid for the rest of the program. Each entry is a name, a category
// and pairs of parameter ID and plain (unnormalised) value. An empty list, as in Init, leaves
// every parameter at its default. No entry lists a band mode, because setCurrentProgram derives
// the modes from the gains.
const std::vector<FactoryPreset>& getFactoryPresets()
{
    // Values outside a parameter's range are kept as stored and clamped when applied.
    static const std::vector<FactoryPreset> presets {
        { "Init", "General", {} },
        { "Vocal - smooth harshness", "Vocals",
          { { "depth", 55 }, { "sharpness", 55 }, { "selectivity", 45 }, { "focus", 10 }, { "perceptual", 70 },
            { "attack", 5 }, { "release", 90 }, { "range", 12 }, { "lowcut", 150 }, { "b2freq", 3500 },
            { "b2gain", 3 }, { "b2q", 0.8 }, { "transient", 30 } } },
        { "Vocal - de-ess", "Vocals",
          { { "depth", 70 }, { "sharpness", 40 }, { "selectivity", 40 }, { "attack", 1 }, { "release", 60 },
            { "range", 15 }, { "lowcut", 4500 }, { "b3freq", 7500 }, { "b3gain", 4 }, { "b3q", 0.7 },
            { "perceptual", 30 }, { "transient", 0 } } },
        { "Dialog - room tone", "Dialog and podcast",
          { { "protect", 20 }, { "depth", 50 }, { "sharpness", 70 }, { "selectivity", 50 }, { "focus", 75 },
            { "attack", 20 }, { "release", 400 }, { "lowcut", 80 }, { "highcut", 8000 }, { "perceptual", 40 },
            { "transient", 20 } } },
        { "Acoustic guitar - body", "Guitars",
          { { "perceptual", 50 }, { "depth", 45 }, { "sharpness", 60 }, { "focus", 30 }, { "release", 150 },
            { "lowcut", 80 }, { "highcut", 6000 }, { "b1freq", 250 }, { "b1gain", 4 }, { "b1q", 0.8 } } },
        { "Electric guitar - fizz", "Guitars",
          { { "depth", 60 }, { "sharpness", 55 }, { "attack", 3 }, { "release", 70 }, { "lowcut", 1500 },
            { "b3freq", 5000 }, { "b3gain", 4 }, { "perceptual", 60 } } },
        { "Drum overheads - ring", "Drums",
          { { "perceptual", 50 }, { "protect", 30 }, { "depth", 50 }, { "sharpness", 75 }, { "focus", 40 },
            { "density", 40 }, { "transient", 70 }, { "attack", 10 }, { "release", 180 }, { "lowcut", 200 } } },
        { "Bass - note boom", "Bass",
          { { "protect", 0 }, { "depth", 45 }, { "sharpness", 45 }, { "focus", 20 }, { "attack", 15 },
            { "release", 200 }, { "lowcut", 30 }, { "highcut", 1200 }, { "perceptual", 0 } } },
        { "Mix bus - gentle", "Mix and master",
          { { "depth", 30 }, { "sharpness", 45 }, { "selectivity", 60 }, { "range", 6 }, { "stereo", 2 },
            { "transient", 50 }, { "perceptual", 60 }, { "release", 150 } } },
        { "Master - polish", "Mix and master",
          { { "depth", 22 }, { "sharpness", 40 }, { "selectivity", 70 }, { "range", 4 }, { "stereo", 2 },
            { "perceptual", 60 }, { "release", 200 }, { "transient", 50 } } },
        { "Sidechain - vocal pocket", "Sidechain",
          { { "perceptual", 50 }, { "protect", 0 }, { "sidechain", 1 }, { "depth", 50 }, { "selectivity", 30 },
            { "sharpness", 35 }, { "attack", 5 }, { "release", 120 }, { "lowcut", 150 }, { "highcut", 12000 },
            { "range", 8 } } },
        { "Vocal - female presence", "Vocals",
          { { "depth", 50 }, { "sharpness", 55 }, { "selectivity", 45 }, { "range", 10 }, { "perceptual", 70 },
            { "attack", 4 }, { "release", 80 }, { "lowcut", 180 }, { "transient", 30 }, { "b6freq", 2800 },
            { "b6gain", 3 }, { "b6q", 0.9 }, { "b7freq", 5000 }, { "b7gain", 2 }, { "b7q", 1 } } },
        { "Vocal - male chest mud", "Vocals",
          { { "protect", 30 }, { "depth", 50 }, { "sharpness", 45 }, { "selectivity", 45 }, { "range", 9 },
            { "perceptual", 20 }, { "focus", 20 }, { "attack", 8 }, { "release", 140 }, { "lowcut", 100 },
            { "highcut", 900 }, { "b3freq", 300 }, { "b3gain", 3 }, { "b3q", 0.8 } } },
        { "Vocal - nasal honk", "Vocals",
          { { "perceptual", 50 }, { "depth", 55 }, { "sharpness", 60 }, { "selectivity", 45 }, { "range", 10 },
            { "release", 100 }, { "lowcut", 500 }, { "highcut", 2500 }, { "b4freq", 900 }, { "b4gain", 4 },
            { "b4q", 1.2 } } },
        { "Vocal - rap and aggressive", "Vocals",
          { { "depth", 60 }, { "sharpness", 50 }, { "selectivity", 40 }, { "range", 12 }, { "attack", 2 },
            { "release", 60 }, { "lowcut", 120 }, { "perceptual", 60 }, { "transient", 20 } } },
        { "Vocal - backing stack", "Vocals",
          { { "depth", 45 }, { "selectivity", 50 }, { "range", 8 }, { "stereo", 1 }, { "release", 150 },
            { "lowcut", 150 }, { "perceptual", 60 } } },
        { "Vocal - breath and air", "Vocals",
          { { "perceptual", 50 }, { "depth", 45 }, { "sharpness", 40 }, { "selectivity", 50 }, { "attack", 1 },
            { "release", 50 }, { "lowcut", 6000 }, { "transient", 0 }, { "b8freq", 10000 }, { "b8gain", 2 },
            { "b8q", 0.8 } } },
        { "Podcast - voice clean-up", "Dialog and podcast",
          { { "depth", 45 }, { "sharpness", 55 }, { "selectivity", 50 }, { "focus", 40 }, { "lowcut", 80 },
            { "highcut", 12000 }, { "perceptual", 50 }, { "release", 200 }, { "range", 10 } } },
        { "Dialog - boxy room", "Dialog and podcast",
          { { "protect", 20 }, { "depth", 55 }, { "sharpness", 55 }, { "focus", 60 }, { "attack", 15 },
            { "release", 300 }, { "lowcut", 150 }, { "highcut", 1500 }, { "perceptual", 20 },
            { "b3freq", 300 }, { "b3gain", 3 }, { "b3q", 1 }, { "b4freq", 600 }, { "b4gain", 2 }, { "b4q", 1 } } },
        { "Voice-over - broadcast polish", "Dialog and podcast",
          { { "depth", 40 }, { "selectivity", 55 }, { "perceptual", 60 }, { "range", 6 }, { "lowcut", 70 },
            { "release", 150 }, { "attack", 5 }, { "b6freq", 2500 }, { "b6gain", 2 }, { "b6q", 0.8 } } },
        { "Dialog - phone and video call fix", "Dialog and podcast",
          { { "perceptual", 50 }, { "depth", 60 }, { "sharpness", 45 }, { "selectivity", 40 }, { "focus", 30 },
            { "lowcut", 200 }, { "highcut", 7000 }, { "range", 12 } } },
        { "Acoustic guitar - boom control", "Guitars",
          { { "protect", 30 }, { "depth", 50 }, { "sharpness", 50 }, { "focus", 30 }, { "attack", 12 },
            { "release", 180 }, { "lowcut", 70 }, { "highcut", 400 }, { "perceptual", 0 }, { "b2freq", 150 },
            { "b2gain", 3 }, { "b2q", 0.8 } } },
        { "Acoustic guitar - pick harshness", "Guitars",
          { { "depth", 50 }, { "attack", 2 }, { "release", 60 }, { "transient", 50 }, { "lowcut", 2000 },
            { "perceptual", 60 }, { "b6freq", 3000 }, { "b6gain", 3 }, { "b6q", 0.9 } } },
        { "Electric guitar - amp mud", "Guitars",
          { { "protect", 40 }, { "depth", 50 }, { "focus", 20 }, { "release", 150 }, { "lowcut", 120 },
            { "highcut", 700 }, { "perceptual", 0 }, { "b3freq", 350 }, { "b3gain", 3 }, { "b3q", 0.8 } } },
        { "Electric guitar - clean sparkle", "Guitars",
          { { "perceptual", 50 }, { "depth", 35 }, { "selectivity", 55 }, { "range", 6 }, { "release", 90 },
            { "lowcut", 1500 } } },
        { "Electric guitar - high-gain harshness", "Guitars",
          { { "depth", 60 }, { "sharpness", 55 }, { "selectivity", 40 }, { "range", 12 }, { "attack", 3 },
            { "release", 70 }, { "lowcut", 1800 }, { "highcut", 9000 }, { "perceptual", 60 },
            { "b6freq", 3000 }, { "b6gain", 3 }, { "b6q", 1 }, { "b7freq", 5000 }, { "b7gain", 2 }, { "b7q", 1 } } },
        { "Bass DI - string resonances", "Bass",
          { { "protect", 30 }, { "depth", 50 }, { "sharpness", 60 }, { "selectivity", 45 }, { "focus", 20 },
            { "density", 30 }, { "attack", 10 }, { "release", 180 }, { "lowcut", 30 }, { "highcut", 2000 },
            { "perceptual", 0 } } },
        { "Bass amp - low-mid honk", "Bass",
          { { "protect", 40 }, { "depth", 50 }, { "release", 150 }, { "lowcut", 150 }, { "highcut", 1200 },
            { "perceptual", 0 }, { "b4freq", 600 }, { "b4gain", 3 }, { "b4q", 1 } } },
        { "808 and sub - note boom", "Bass",
          { { "protect", 0 }, { "depth", 45 }, { "sharpness", 40 }, { "selectivity", 50 }, { "attack", 20 },
            { "release", 250 }, { "transient", 50 }, { "lowcut", 25 }, { "highcut", 250 }, { "perceptual", 0 } } },
        { "Kick - box", "Drums",
          { { "protect", 20 }, { "depth", 55 }, { "sharpness", 55 }, { "attack", 10 }, { "release", 120 },
            { "transient", 70 }, { "lowcut", 200 }, { "highcut", 800 }, { "perceptual", 0 }, { "b3freq", 350 },
            { "b3gain", 3 }, { "b3q", 1 } } },
        { "Kick - low boom", "Drums",
          { { "protect", 0 }, { "depth", 45 }, { "attack", 15 }, { "release", 180 }, { "transient", 70 },
            { "lowcut", 30 }, { "highcut", 150 }, { "perceptual", 0 } } },
        { "Snare - ring", "Drums",
          { { "protect", 20 }, { "depth", 60 }, { "sharpness", 75 }, { "selectivity", 40 }, { "focus", 50 },
            { "density", 40 }, { "transient", 80 }, { "attack", 10 }, { "release", 200 }, { "lowcut", 150 },
            { "highcut", 1500 }, { "perceptual", 0 } } },
        { "Toms - sustain ring", "Drums",
          { { "protect", 20 }, { "depth", 55 }, { "sharpness", 75 }, { "focus", 60 }, { "density", 40 },
            { "transient", 80 }, { "release", 250 }, { "lowcut", 60 }, { "highcut", 800 }, { "perceptual", 0 } } },
        { "Drum room - harsh cymbals", "Drums",
          { { "depth", 50 }, { "sharpness", 50 }, { "transient", 60 }, { "attack", 3 }, { "release", 100 },
            { "lowcut", 3000 }, { "perceptual", 60 } } },
        { "Drum bus - glue", "Drums",
          { { "depth", 30 }, { "selectivity", 60 }, { "range", 6 }, { "transient", 70 }, { "release", 120 },
            { "perceptual", 40 } } },
        { "Piano - low-mid ring", "Keys and synths",
          { { "protect", 40 }, { "depth", 45 }, { "sharpness", 65 }, { "focus", 40 }, { "density", 30 },
            { "release", 200 }, { "lowcut", 100 }, { "highcut", 1000 }, { "perceptual", 0 } } },
        { "Piano - bright harshness", "Keys and synths",
          { { "depth", 45 }, { "release", 100 }, { "lowcut", 2000 }, { "perceptual", 60 }, { "b6freq", 3000 },
            { "b6gain", 2 }, { "b6q", 0.9 } } },
        { "Synth pad - resonant peaks", "Keys and synths",
          { { "perceptual", 50 }, { "depth", 55 }, { "sharpness", 65 }, { "selectivity", 40 }, { "focus", 50 },
            { "attack", 20 }, { "release", 250 }, { "range", 12 } } },
        { "Synth lead - fizz", "Keys and synths",
          { { "depth", 55 }, { "sharpness", 55 }, { "attack", 3 }, { "release", 70 }, { "lowcut", 2500 },
            { "perceptual", 60 } } },
        { "Strings - bow harshness", "Strings and winds",
          { { "depth", 45 }, { "sharpness", 45 }, { "release", 120 }, { "lowcut", 1500 }, { "perceptual", 60 },
            { "b6freq", 2500 }, { "b6gain", 2 }, { "b6q", 0.9 } } },
        { "Brass - blare", "Strings and winds",
          { { "depth", 50 }, { "sharpness", 50 }, { "attack", 5 }, { "release", 100 }, { "lowcut", 800 },
            { "highcut", 6000 }, { "perceptual", 50 } } },
        { "Woodwinds - honk", "Strings and winds",
          { { "perceptual", 50 }, { "depth", 45 }, { "sharpness", 55 }, { "release", 120 }, { "lowcut", 400 },
            { "highcut", 3000 } } },
        { "Mix bus - low-mid mud", "Mix and master",
          { { "protect", 30 }, { "depth", 30 }, { "selectivity", 55 }, { "range", 5 }, { "stereo", 2 },
            { "release", 200 }, { "lowcut", 100 }, { "highcut", 600 }, { "perceptual", 0 }, { "b3freq", 300 },
            { "b3gain", 3 }, { "b3q", 0.8 } } },
        { "Master - mud and boom", "Mix and master",
          { { "protect", 20 }, { "depth", 22 }, { "selectivity", 65 }, { "range", 3 }, { "stereo", 2 },
            { "release", 250 }, { "lowcut", 40 }, { "highcut", 500 }, { "perceptual", 0 } } },
        { "Master - harsh top", "Mix and master",
          { { "depth", 22 }, { "selectivity", 65 }, { "range", 3 }, { "stereo", 2 }, { "release", 150 },
            { "lowcut", 2000 }, { "perceptual", 60 } } },
        { "Sidechain - kick vs bass", "Sidechain",
          { { "protect", 0 }, { "sidechain", 1 }, { "depth", 55 }, { "selectivity", 30 }, { "attack", 2 },
            { "release", 120 }, { "range", 9 }, { "lowcut", 30 }, { "highcut", 300 }, { "perceptual", 0 } } },
        { "Sidechain - dialog over music", "Sidechain",
          { { "perceptual", 50 }, { "protect", 0 }, { "sidechain", 1 }, { "depth", 50 }, { "selectivity", 30 },
            { "release", 200 }, { "range", 8 }, { "lowcut", 150 }, { "highcut", 6000 } } },
        { "Live - vocal mic ring", "Live and broadcast",
          { { "perceptual", 50 }, { "protect", 30 }, { "depth", 55 }, { "sharpness", 80 }, { "selectivity", 40 },
            { "focus", 70 }, { "density", 30 }, { "attack", 20 }, { "release", 400 }, { "lowcut", 120 } } },
        { "Broadcast - harshness guard", "Live and broadcast",
          { { "depth", 35 }, { "selectivity", 55 }, { "perceptual", 70 }, { "range", 6 }, { "release", 150 } } },
        { "Field recording - hum and whine", "Sound design",
          { { "protect", 0 }, { "depth", 60 }, { "sharpness", 85 }, { "selectivity", 35 }, { "focus", 80 },
            { "density", 60 }, { "attack", 30 }, { "release", 500 }, { "perceptual", 0 } } },
        { "Foley - boxy tone", "Sound design",
          { { "protect", 30 }, { "depth", 50 }, { "focus", 30 }, { "lowcut", 150 }, { "highcut", 1500 },
            { "perceptual", 0 } } },
        { "Creative - spectral flatten", "Sound design",
          { { "protect", 0 }, { "depth", 100 }, { "sharpness", 30 }, { "selectivity", 0 }, { "range", 24 },
            { "attack", 2 }, { "release", 60 }, { "perceptual", 0 }, { "transient", 0 } } },
        { "QZ Distortion Guitar Smoothing", "Guitars",
          { { "depth", 60 }, { "sharpness", 10 }, { "selectivity", 15 }, { "range", 12 }, { "focus", 0 },
            { "density", 0 }, { "perceptual", 60 }, { "transient", 35 }, { "attack", 0.5 }, { "release", 5 },
            { "mix", 90 }, { "output", 0 }, { "tilt", 0 }, { "lowcut", 20 }, { "highcut", 22000 },
            { "b7freq", 5000 }, { "b7gain", 4 }, { "b7q", 1 } } },
        { "Electric guitar - chord change squeals", "Guitars",
          { { "squeal", 70 }, { "depth", 45 }, { "sharpness", 50 }, { "selectivity", 50 }, { "perceptual", 40 },
            { "attack", 3 }, { "release", 80 }, { "lowcut", 120 } } },
        { "Electric guitar - high-gain all-in-one", "Guitars",
          { { "squeal", 60 }, { "depth", 55 }, { "sharpness", 30 }, { "selectivity", 30 }, { "perceptual", 60 },
            { "attack", 1 }, { "release", 30 }, { "lowcut", 100 }, { "b6freq", 3000 }, { "b6gain", 3 },
            { "b6q", 0.9 } } },
        { "Live - guitar squeal guard", "Live and broadcast",
          { { "perceptual", 50 }, { "squeal", 80 }, { "depth", 30 }, { "selectivity", 60 }, { "range", 6 },
            { "attack", 2 }, { "release", 60 }, { "lowcut", 200 } } },
    };
    // Callers take this by reference and index into it without copying; an entry's position here
    // is its program number.
    return presets;
}

int QZSpectralProcessor::getNumPrograms()
{
    // The program count is the table's size, so adding an entry to the table adds a host program
    // with no other change.
    return (int) getFactoryPresets().size();
}

const juce::String QZSpectralProcessor::getProgramName (int index)
{
    const auto& presets = getFactoryPresets();
    // Casting through unsigned folds both checks into one: a negative index such as -1 becomes a
    // value far above the table's size and is rejected like an index past the end, giving an empty
    // name.
    if ((size_t) (unsigned) index >= presets.size())
        return {};
    // The index is known to be non-negative and in range here, so the plain cast to size_t keeps
    // its value.
    return presets[(size_t) index].name;
}

// Preset names come from the constant table, so a host's request to rename a program is accepted
// and ignored.
void QZSpectralProcessor::changeProgramName (int, const juce::String&) {}

void QZSpectralProcessor::setCurrentProgram (int index)
{
    const auto& presets = getFactoryPresets();
    // This is the same bounds check as in getProgramName; an out-of-range index changes nothing,
    // not even currentProgram.
    if ((size_t) (unsigned) index >= presets.size())
        return;

    // The index is recorded before the parameters change, and only when it names an entry.
    currentProgram = index;
    // This is a reference into the static table, so it stays valid through the whole loop.
    const auto& preset = presets[(size_t) index];

    // Every parameter is written, not only the ones the preset lists; this is what resets the
    // unlisted ones to their defaults.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Only ranged parameters have the plain-to-normalised conversion that the preset values
        // need; a parameter of any other kind is left as it is.
        if (ranged == nullptr)
            continue;

        // Parameters are matched to preset keys by their string ID, so a key in the table takes
        // effect only if it is exactly the ID a parameter was created with.
        const auto& id = ranged->getParameterID();
        // Quality and bypass keep their current values across preset changes, so loading a preset
        // neither bypasses the processor nor alters its quality setting.
        if (id == ParamIDs::quality || id == ParamIDs::bypass)
            continue;

        // getDefaultValue is already on the normalised 0..1 scale that setValueNotifyingHost
        // takes, so it needs no conversion, while the preset's plain value does. For example,
        // "Electric guitar - fizz" lists no range, so range goes back to its default, while that
        // preset's depth of 60 is converted from plain units.
        auto target = ranged->getDefaultValue();
        // This is a linear search over the preset's pairs that does not stop at a match, so if an
        // ID appeared twice the later pair would win. An ID that matches no parameter has no
        // effect.
        for (const auto& [presetID, value] : preset.values)
            if (id == presetID)
                target = ranged->convertTo0to1 (value);

        // Each write gets its own begin and end gesture, so the host is told that a change starts
        // and finishes around every value, as it would be for a user edit.
        ranged->beginChangeGesture();
        ranged->setValueNotifyingHost (target);
        ranged->endChangeGesture();
    }

    // This runs after the loop because it bases each band's mode on the current band gains, and it
    // overwrites whatever mode value the loop wrote. For example, the b3gain of 4 in "Vocal -
    // de-ess" is at least the 0.05 dB threshold, so that band is switched on. A gain whose
    // magnitude is under 0.05 dB, or a NaN gain, switches its band off.
    applyBandModesFromGains();
}
