#include "EditorTestSupport.h"

#include "../processor/WrapperAudioThread.h"
#include "MessageLoop.h"
#include "Parameters.h"

namespace
{
juce::MemoryBlock stateOfProgram (int program, int quality)
{
    QZSpectralProcessor source;
    source.setCurrentProgram (program);
    auto* parameter = source.parameterState.getParameter (ParamIDs::quality);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) quality));
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}
} // namespace

// The user opens and closes the editor while the host plays and restores
// saved states: the editor reads the display and meters meanwhile, and
// neither side crashes or hears a broken sample. Each frame waits for the
// audio to move on, so the two sides meet however the threads are scheduled.
TEST (EditorLifecycle, OpenedAndClosedWhileAudioRunsAndStatesAreRestored)
{
    const juce::MemoryBlock states[] = { stateOfProgram (5, 0), stateOfProgram (12, 4), stateOfProgram (0, 2) };

    QZSpectralProcessor processor;
    processor.prepareToPlay (48000.0, 1024);
    wrapperaudio::AudioThread audio (processor);

    for (int round = 0; round < 6; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto& content = *static_cast<QZSpectralEditor&> (*editor).getContent();

        for (int frame = 0; frame < 3; ++frame)
        {
            if (frame == 1)
                processor.setStateInformation (states[round % 3].getData(), (int) states[round % 3].getSize());

            const auto blocks = audio.blocks.load();
            runMessageLoopUntil ([&] { return audio.blocks.load() > blocks + 1; });
            content.display.timerCallback();
            content.meters.timerCallback();
            content.timerCallback();
            editor->createComponentSnapshot (editor->getLocalBounds());
        }

        editor.reset();
        dispatchPendingMessages();
    }

    audio.stop();
    EXPECT_EQ (audio.badSamples.load(), 0);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
