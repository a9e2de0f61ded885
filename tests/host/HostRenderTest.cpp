/*
 * Drives the qzhost tool's render, params and latency commands on the built bundle and checks both
 * the JSON record it prints and the WAV file it writes. Each render test writes its input into a
 * ScratchFolder, puts the input and output paths in front of the option list, and reads back the
 * record and the output file. The parameterised null test runs one 12000-sample stereo signal
 * through every NullCase. The other tests check latency compensation, the reported levels, text
 * entry of non-numbers and latency changes made while active.
 */
#include "HostTool.h"

using namespace hosttest;

namespace
{
// One render setting: a label for failure messages, the qzhost options that follow the two file
// paths, the channel count the output file must have, and the latency the record must report.
struct NullCase
{
    const char* what;
    juce::StringArray options;
    int channels;
    // Every case renders the 48000 Hz test signal, so this is compared directly with
    // record["latencySamples"].
    int latency; // at 48000 Hz
};

// With mix at 0 (or bypass on) the output is the dry path alone: the input
// delayed by exactly the reported latency, however the host cuts the blocks.
const NullCase nullCases[] = {
    { "mix 0, blocks of 512", { "--set", "mix=0" }, 2, 4096 },
    { "mix 0, blocks of 1, 7, 64 in turn", { "--set", "mix=0", "--block-sizes", "1,7,64" }, 2, 4096 },
    { "mix 0, random blocks", { "--set", "mix=0", "--random-blocks", "7", "1500" }, 2, 4096 },
    { "mix 0, ultra low latency", { "--set", "mix=0", "--set-text", "quality=Ultra low latency", "--block", "100" }, 2, 256 },
    { "mix 0, low latency, mono, no sidechain", { "--set", "mix=0", "--set-text", "quality=Low latency", "--mono", "--no-sidechain" }, 1, 1024 },
    { "bypass on, depth and range at maximum", { "--set", "bypass=1", "--set", "depth=1", "--set", "range=1", "--block", "333" }, 2, 4096 },
};

// Empty fixture; GetParam supplies the NullCase for each instantiated test.
class HostNullRender : public ::testing::TestWithParam<NullCase> {};
} // namespace

TEST_P (HostNullRender, OutputIsTheInputDelayedByTheReportedLatency)
{
    const auto& testCase = GetParam();
    ScratchFolder scratch;
    const auto input = makeTestSignal (2, 12000, 48000.0);
    writeWav (scratch.file ("in.wav"), input, 48000.0);

    auto args = testCase.options;
    // Both paths are inserted at position 0, so the output path goes in first and is then pushed
    // behind the input path, giving in.wav out.wav followed by the case's options.
    args.insert (0, scratch.file ("out.wav").getFullPathName());
    args.insert (0, scratch.file ("in.wav").getFullPathName());
    const auto record = runOnBundle ("render", args);
    ASSERT_TRUE (record.isObject());

    // The expected output below is built from this reported value, not from testCase.latency, so a
    // wrong report fails the EXPECT here while the sample loop still checks against what was
    // reported.
    const auto latency = (int) record["latencySamples"];
    EXPECT_EQ (latency, testCase.latency);
    // The record counts non-finite output samples, and a null render must have none.
    EXPECT_EQ ((int) record["outputLevels"]["nonFiniteSamples"], 0);

    const auto output = readWav (scratch.file ("out.wav"));
    ASSERT_EQ (output.getNumChannels(), testCase.channels);
    // The output must keep the input's length, so with 4096 samples of latency the last 4096 input
    // samples never reach the file.
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

    for (int c = 0; c < testCase.channels; ++c)
    {
        // Samples before the latency must be silence; with a latency of 256, output sample 300
        // must equal input sample 44, or in the mono case the mean of both input channels at 44.
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            // A mono bus gets the average of the stereo file.
            const auto in = i < latency ? 0.0f
                          : testCase.channels == 1 ? 0.5f * (input.getSample (0, i - latency) + input.getSample (1, i - latency))
                                                   : input.getSample (c, i - latency);
            // ASSERT rather than EXPECT stops at the first mismatch, so a wrong delay reports one
            // sample instead of thousands.
            ASSERT_NEAR (output.getSample (c, i), in, 1.0e-6f) << testCase.what << ", channel " << c << ", sample " << i;
        }
    }
}

// Names come from the index in nullCases (Case0 to Case5), because the what strings contain spaces
// and commas, which gtest does not allow in test names.
INSTANTIATE_TEST_SUITE_P (Settings, HostNullRender, ::testing::ValuesIn (nullCases),
                          [] (const auto& testParam) { return "Case" + std::to_string (testParam.index); });

// With --compensate the 2048-sample Standard delay at 44100 Hz must be gone, so output sample i is
// compared with input sample i.
TEST (HostRender, CompensatedOutputLinesUpWithTheInput)
{
    ScratchFolder scratch;
    const auto input = makeTestSignal (2, 6000, 44100.0);
    writeWav (scratch.file ("in.wav"), input, 44100.0);

    const auto record = runOnBundle ("render", { scratch.file ("in.wav").getFullPathName(), scratch.file ("out.wav").getFullPathName(),
                                                 "--set", "mix=0", "--set-text", "quality=Standard", "--compensate" });
    EXPECT_EQ ((int) record["latencySamples"], 2048);
    EXPECT_EQ ((double) record["sampleRate"], 44100.0);

    const auto output = readWav (scratch.file ("out.wav"));
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i), 1.0e-6f) << "channel " << c << ", sample " << i;
}

TEST (HostRender, ReportsLevelsOfInputAndOutput)
{
    ScratchFolder scratch;
    juce::AudioBuffer<float> input (2, 4800);
    input.clear();
    // A single -0.5 sample in 2 × 4800 silent samples: the peak is 0.5, which is 20·log10(0.5) ≈
    // -6.02 dB, and the RMS pools both channels, sqrt(0.25 / 9600).
    input.setSample (1, 100, -0.5f);
    writeWav (scratch.file ("in.wav"), input, 48000.0);

    const auto record = runOnBundle ("render", { scratch.file ("in.wav").getFullPathName(), scratch.file ("out.wav").getFullPathName(),
                                                 "--set", "mix=0", "--set-text", "quality=Ultra low latency", "--compensate" });
    EXPECT_DOUBLE_EQ ((double) record["inputLevels"]["peak"], 0.5);
    EXPECT_NEAR ((double) record["inputLevels"]["peakDb"], -6.02, 0.01);
    EXPECT_NEAR ((double) record["inputLevels"]["rms"], std::sqrt (0.25 / 9600.0), 1.0e-9);
    // With mix 0 and compensation the impulse comes out at full height.
    EXPECT_NEAR ((double) record["outputLevels"]["peak"], 0.5, 1.0e-6);
    // 256 samples at 48000 Hz is about 5.33 ms.
    EXPECT_NEAR ((double) record["latencyMs"], 256.0 * 1000.0 / 48000.0, 1.0e-9);
}

// Whatever the host's text entry receives, the plug-in must turn it into a
// real value: a NaN would reach the audio and the saved state.
TEST (HostTextEntry, NonNumbersNeverBecomeNonFiniteValues)
{
    const char* const ids[] = { "depth", "range", "attack", "release", "output", "tilt", "lowcut", "highcut", "b1freq", "b1gain", "b1q", "mix" };
    const char* const texts[] = { "nan", "inf", "-inf", "NaN Hz", "1e999", "" };

    juce::StringArray args;
    // Every id is paired with every text, giving 12 × 6 = 72 --set-text pairs in a single render.
    for (const auto* id : ids)
        for (const auto* text : texts)
            args.addArray ({ "--set-text", juce::String (id) + "=" + text });

    ScratchFolder scratch;
    writeWav (scratch.file ("in.wav"), makeTestSignal (2, 9600, 48000.0), 48000.0);
    args.insert (0, scratch.file ("out.wav").getFullPathName());
    args.insert (0, scratch.file ("in.wav").getFullPathName());

    const auto record = runOnBundle ("render", args);
    ASSERT_TRUE (record.isObject());

    // Each applied setting's stored value must be numeric and lie between 0 and 1, whatever text
    // produced it.
    for (const auto& setting : *record["settings"].getArray())
    {
        const auto& value = setting["value"];
        ASSERT_TRUE (value.isDouble() || value.isInt()) << setting["id"].toString() << " <- \"" << setting["text"].toString() << "\"";
        EXPECT_TRUE ((double) value >= 0.0 && (double) value <= 1.0) << setting["id"].toString() << " <- \"" << setting["text"].toString() << "\"";
    }

    for (const auto* id : ids)
    {
        // A separate params run per id, given only "nan", checks that the displayed text does not
        // echo nan or inf back.
        const auto text = findParameter (runOnBundle ("params", { "--set-text", juce::String (id) + "=nan" }), id)["text"].toString();
        EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << id << " shows " << text;
    }

    // After all 72 texts have been applied, the render must still produce only finite samples.
    EXPECT_EQ ((int) record["outputLevels"]["nonFiniteSamples"], 0);
}

TEST (HostLatency, HostSeesTheNewLatencyAfterQualityChangesWhileActive)
{
    // Each tuple holds the rate, the new quality text, and the latency before and after the
    // change; the before value doubles from 4096 to 8192 when the rate doubles.
    const std::tuple<const char*, const char*, int, int> changes[] = {
        { "48000", "Low latency", 4096, 1024 },
        { "96000", "Ultra low latency", 8192, 512 },
    };

    for (const auto& [rate, quality, before, after] : changes)
    {
        const auto record = runOnBundle ("latency", { "--rate", rate, "--change-text", juce::String ("quality=") + quality });
        EXPECT_EQ ((int) record["before"], before) << rate;
        EXPECT_EQ ((int) record["after"], after) << rate << " Hz, " << quality;
        EXPECT_TRUE ((bool) record["changed"]);
    }
}
