#pragma once

// Runs qzhost on the built bundle and reads what it prints, for tests that
// check the plug-in the way a DAW sees it.

#include "Vst3ParameterId.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace hosttest
{
struct HostRun
{
    int exitCode = -1;
    bool crashed = false; // ended by a signal
    juce::String output, errors;
    juce::var json; // the JSON record on stdout, void when there is none
};

inline juce::File bundle() { return juce::File (QZ_VST3_BUNDLE_PATH); }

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

// Runs qzhost with these arguments (no shell, so paths may hold spaces).
inline HostRun runHost (const juce::StringArray& args)
{
    ScratchFolder scratch;
    const auto outFile = scratch.file ("stdout"), errFile = scratch.file ("stderr");

    std::vector<std::string> strings { QZ_HOST_PATH };
    for (const auto& arg : args)
        strings.push_back (arg.toStdString());

    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    HostRun run;
    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (spawned != 0)
    {
        run.errors = "could not start " QZ_HOST_PATH;
        return run;
    }

    int status = 0;
    waitpid (pid, &status, 0);
    run.crashed = WIFSIGNALED (status);
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.output = outFile.loadFileAsString();
    run.errors = errFile.loadFileAsString();

    if (run.output.isNotEmpty())
        run.json = juce::JSON::parse (run.output);

    return run;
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
