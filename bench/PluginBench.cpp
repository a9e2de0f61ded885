#include "BenchSignal.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

// The whole plug-in as a host runs it: qzhost renders 60 s of the benchmark
// signal through the built bundle at "High", 48 kHz, 512-sample blocks. The
// time includes loading the bundle and the file input and output. Needs
// QZ_HOST (the qzhost binary) and QZ_BUNDLE (the .vst3) in the environment;
// bench/run sets both.

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 60;

juce::File writeInput (const juce::File& directory)
{
    const auto signal = pinkNoiseWithMovingResonance (rate, seconds * (int) rate);
    const auto file = directory.getChildFile ("in.wav");
    file.deleteFile();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
    const float* channels[] { signal.left.data(), signal.right.data() };
    writer->writeFromFloatArrays (channels, 2, (int) signal.left.size());
    return file;
}

void wholePlugin (benchmark::State& state)
{
    const char* host = std::getenv ("QZ_HOST");
    const char* bundle = std::getenv ("QZ_BUNDLE");
    if (host == nullptr || bundle == nullptr)
    {
        state.SkipWithError ("set QZ_HOST and QZ_BUNDLE (bench/run does)");
        return;
    }

    const juce::TemporaryFile directory;
    directory.getFile().createDirectory();
    const auto input = writeInput (directory.getFile());
    const auto output = directory.getFile().getChildFile ("out.wav");
    const juce::StringArray command { host, "render", bundle, input.getFullPathName(), output.getFullPathName(),
                                      "--set-text", "quality=High", "--rate", "48000", "--block", "512" };

    for (auto _ : state)
    {
        juce::ChildProcess render;
        if (! render.start (command) || ! render.waitForProcessToFinish (600000) || render.getExitCode() != 0)
        {
            state.SkipWithError (("qzhost failed: " + render.readAllProcessOutput()).toRawUTF8());
            break;
        }
    }
    state.counters["audioSeconds"] = seconds;
    directory.getFile().deleteRecursively();
}

const bool registered = []
{
    benchmark::RegisterBenchmark ("plugin/q2/48k", wholePlugin)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
