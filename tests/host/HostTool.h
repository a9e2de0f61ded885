#pragma once

// Runs qzhost on the built bundle and reads what it prints, for tests that
// check the plug-in the way a DAW sees it.

#include "RunProgram.h"
#include "Vst3ParameterId.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace hosttest
{
struct HostRun
{
    int exitCode = -1;
    bool crashed = false; // ended abnormally
    juce::String output, errors;
    juce::var json; // the JSON record on stdout, void when there is none
};

inline juce::File hostTool() { return fileAtPath (QZ_HOST_PATH); }
inline juce::File bundle() { return fileAtPath (QZ_VST3_BUNDLE_PATH); }

// A scratch folder for one test's files, removed when the object goes.
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // A fresh name per folder: ctest runs many test processes at once.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("qzhost-test-" + juce::Uuid().toString());
};

// Runs this command line and reads what it printed.
inline HostRun runCommand (const juce::StringArray& commandLine)
{
    ScratchFolder scratch;
    const auto outFile = scratch.file ("stdout"), errFile = scratch.file ("stderr");
    const auto end = runProgram (commandLine, outFile, errFile);

    HostRun run;

    if (! end.started)
    {
        run.errors = "could not start " + commandLine[0];
        return run;
    }

    run.crashed = end.crashed;
    run.exitCode = end.exitCode;
    run.output = outFile.loadFileAsString();
    run.errors = errFile.loadFileAsString();

    if (run.output.isNotEmpty())
        run.json = juce::JSON::parse (run.output);

    return run;
}

// The command line that runs qzhost with these arguments.
inline juce::StringArray hostCommandLine (const juce::StringArray& args)
{
    auto commandLine = args;
    commandLine.insert (0, hostTool().getFullPathName());
    return commandLine;
}

inline HostRun runHost (const juce::StringArray& args)
{
    return runCommand (hostCommandLine (args));
}

// Runs qzhost on the built bundle and expects success and a JSON record.
inline juce::var runOnBundle (const juce::String& command, juce::StringArray args = {})
{
    args.insert (0, bundle().getFullPathName());
    args.insert (0, command);
    const auto run = runHost (args);
    EXPECT_EQ (run.exitCode, 0) << "qzhost " << args.joinIntoString (" ") << "\n" << run.errors;
    EXPECT_TRUE (run.json.isObject()) << run.output;
    return run.json;
}

// The parameter record whose host-side ID belongs to this parameter ID.
inline juce::var findParameter (const juce::var& record, const juce::String& id)
{
    for (const auto& parameter : *record["parameters"].getArray())
        if (parameter["id"].toString() == vst3ParameterIdFor (id))
            return parameter;

    ADD_FAILURE() << "no parameter " << id;
    return {};
}

inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.release(), sampleRate, (unsigned int) samples.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

inline juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> samples;

    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return samples;
    }

    samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}

// Noise under a few tones, different in each channel, so that a delay or a
// swapped channel cannot pass for the original.
inline juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> samples (numChannels, numSamples);
    juce::Random random (2024);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            samples.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f)
                                     + 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * (440.0 + 1000.0 * c) * i / sampleRate)
                                     + 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 3150.0 * i / sampleRate));

    return samples;
}

// The plug-in's own state as a "params" record gives it.
inline std::unique_ptr<juce::XmlElement> pluginState (const juce::var& paramsRecord)
{
    return juce::parseXML (paramsRecord["pluginState"].toString());
}
} // namespace hosttest
