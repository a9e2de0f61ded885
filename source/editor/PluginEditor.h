#pragma once

#include "EditorContent.h"
#include "LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class QZSpectralProcessor;

// The window the host shows: one 1200 x 720 layout scaled as a whole, resizable
// at 5:3, its size kept in the processor so that it is saved with the state.
class QZSpectralEditor : public juce::AudioProcessorEditor
{
public:
    explicit QZSpectralEditor (QZSpectralProcessor& processor);
    ~QZSpectralEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    qz::EditorContent* getContent() const noexcept { return content.get(); }

private:
    QZSpectralProcessor& processor;
    qz::QZLookAndFeel lookAndFeel;
    std::unique_ptr<qz::EditorContent> content;
    juce::TooltipWindow tooltipWindow { this, 700 };
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QZSpectralEditor)
};
