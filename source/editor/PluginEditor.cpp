#include "PluginEditor.h"

#include "Palette.h"
#include "PluginProcessor.h"

namespace
{
constexpr int logicalWidth = 1200;
constexpr int logicalHeight = 720;
} // namespace

QZSpectralEditor::QZSpectralEditor (QZSpectralProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p)
{
    // Read before anything below can resize the window and write it back.
    const int savedWidth = processor.uiWidth;
    const int savedHeight = processor.uiHeight;

    setLookAndFeel (&lookAndFeel);

    content = std::make_unique<qz::EditorContent> (processor, lookAndFeel);
    addAndMakeVisible (*content);

    setResizable (true, true);
    setResizeLimits (840, 504, 2400, 1440);
    getConstrainer()->setFixedAspectRatio (5.0 / 3.0);

    setSize (savedWidth, savedHeight);
    initialised = true;
}

QZSpectralEditor::~QZSpectralEditor()
{
    content.reset();
    setLookAndFeel (nullptr);
}

void QZSpectralEditor::paint (juce::Graphics& g)
{
    g.fillAll (qz::Palette::background);
}

void QZSpectralEditor::resized()
{
    if (content != nullptr)
    {
        // The smaller of the two ratios, so that a window that is not 5:3 (a
        // restored or host-imposed size) still shows every control; the
        // window's own fill shows around the centred layout.
        const auto scale = juce::jmin ((float) getWidth() / (float) logicalWidth, (float) getHeight() / (float) logicalHeight);
        const auto left = ((float) getWidth() - scale * (float) logicalWidth) * 0.5f;
        const auto top = ((float) getHeight() - scale * (float) logicalHeight) * 0.5f;

        content->setBounds (0, 0, logicalWidth, logicalHeight);
        content->setTransform (juce::AffineTransform::scale (scale).translated (left, top));
    }

    if (initialised)
    {
        processor.uiWidth = getWidth();
        processor.uiHeight = getHeight();
    }
}
