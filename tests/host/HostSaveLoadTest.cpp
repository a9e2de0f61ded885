#include "HostTool.h"

using namespace hosttest;

// What a DAW keeps in its project comes back in a new instance; a file with
// only the plug-in's own state (as older projects or other hosts hold it)
// loads as well.
TEST (HostSaveLoad, AStateChunkAndThePluginsOwnStateBothRestoreTheSettings)
{
    ScratchFolder scratch;
    const auto chunk = scratch.file ("chunk.state");
    const auto saved = runOnBundle ("save-state", { chunk.getFullPathName(), "--set-text", "depth=70", "--set-text", "quality=Ultra" });

    const auto ownState = pluginState (saved);
    ASSERT_NE (ownState, nullptr);
    juce::MemoryBlock ownStateData;
    juce::AudioProcessor::copyXmlToBinary (*ownState, ownStateData);
    scratch.file ("own.state").replaceWithData (ownStateData.getData(), ownStateData.getSize());

    for (const auto& file : { chunk, scratch.file ("own.state") })
    {
        const auto loaded = runOnBundle ("load-state", { file.getFullPathName() });
        EXPECT_EQ (findParameter (loaded, "depth")["text"].toString(), "70 %") << file.getFileName();
        EXPECT_EQ (findParameter (loaded, "quality")["text"].toString(), "Ultra") << file.getFileName();
        EXPECT_EQ (findParameter (loaded, "mix")["text"].toString(), "100 %") << file.getFileName();
    }

    // Restored before activation, the quality sets the latency of a render.
    writeWav (scratch.file ("in.wav"), makeTestSignal (2, 1000, 48000.0), 48000.0);
    const auto rendered = runOnBundle ("render", { scratch.file ("in.wav").getFullPathName(), scratch.file ("out.wav").getFullPathName(),
                                                   "--load-state", chunk.getFullPathName() });
    EXPECT_EQ ((int) rendered["latencySamples"], 8192);
}
