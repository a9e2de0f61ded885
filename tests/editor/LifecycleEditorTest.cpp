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
// neither side crashes or hears a broken sample.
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

            runMessageLoopFor (10);
            content.display.timerCallback();
            content.meters.timerCallback();
            content.timerCallback();
            editor->createComponentSnapshot (editor->getLocalBounds());
        }

        editor.reset();
        runMessageLoopFor (5);
    }

    const auto blocks = audio.blocks.load();
    audio.stop();
    EXPECT_GT (blocks, 6);
    EXPECT_EQ (audio.badSamples.load(), 0);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
