#include "EditorTestSupport.h"

#include "Parameters.h"

#include <cmath>

namespace
{
// Restores a saved state of this processor that carries the given editor size.
void restoreEditorSize (QZSpectralProcessor& processor, const juce::String& width, const juce::String& height)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("uiWidth", width);
    xml->setAttribute ("uiHeight", height);

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    processor.setStateInformation (edited.getData(), (int) edited.getSize());
}

float contentScale (const QZSpectralEditor& editor)
{
    return editor.getContent()->getTransform().mat00;
}

// Every child of the panel lies inside the window, and every control takes the mouse at its centre.
void expectEveryControlReachable (QZSpectralEditor& editor)
{
    auto& content = *editor.getContent();
    editor.setVisible (true); // as the host shows it

    for (auto* child : content.getChildren())
    {
        const auto area = editor.getLocalArea (child, child->getLocalBounds());
        SCOPED_TRACE (area.toString());
        EXPECT_TRUE (editor.getLocalBounds().contains (area));

        // Labels let the mouse through to what lies beneath them.
        auto* hit = editor.getComponentAt (area.getCentre());
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            EXPECT_NE (hit, child);
        else
            EXPECT_TRUE (hit == child || child->isParentOf (hit));
    }
}

struct SizeCase
{
    const char* savedWidth;
    const char* savedHeight;
    int width, height;
    float scale;
};
} // namespace

TEST_F (EditorTest, OpensAtTheSavedSizeScaledToFitAndWritesNothingBackWhileOpening)
{
    const SizeCase cases[] = {
        { "1200", "720", 1200, 720, 1.0f },
        { "100", "100", 840, 504, 0.7f },
        { "2400", "1440", 2400, 1440, 2.0f },
        // Not 5:3: the layout fits the height and the window's fill shows beside it.
        { "5000", "200", 2400, 504, 0.7f },
        { "1500", "720", 1500, 720, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.savedWidth) + " x " + c.savedHeight);
        restoreEditorSize (processor, c.savedWidth, c.savedHeight);

        QZSpectralEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_FLOAT_EQ (contentScale (editor), c.scale);
        EXPECT_FLOAT_EQ (editor.getContent()->getTransform().mat11, c.scale);
        EXPECT_EQ (editor.getContent()->getBounds(), juce::Rectangle<int> (0, 0, 1200, 720));
        EXPECT_EQ (processor.uiWidth, c.width);
        EXPECT_EQ (processor.uiHeight, c.height);
        expectEveryControlReachable (editor);
    }
}

TEST_F (EditorTest, ResizingIsStoredInTheProcessorAndTheNextEditorOpensAtThatSize)
{
    {
        QZSpectralEditor editor (processor);
        editor.setSize (840, 504);
        EXPECT_FLOAT_EQ (contentScale (editor), 0.7f);
        EXPECT_EQ (processor.uiWidth, 840);
        EXPECT_EQ (processor.uiHeight, 504);

        // The corner resizer and the host go through the constrainer: 5:3 within the limits.
        editor.setBoundsConstrained ({ 0, 0, 3000, 1000 });
        EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 5.0 / 3.0, 0.01);
        EXPECT_GE (editor.getWidth(), 840);
        EXPECT_LE (editor.getWidth(), 2400);
        EXPECT_EQ (processor.uiWidth, editor.getWidth());
        EXPECT_EQ (processor.uiHeight, editor.getHeight());

        editor.setSize (1800, 1080);
        EXPECT_FLOAT_EQ (contentScale (editor), 1.5f);
    }

    QZSpectralEditor reopened (processor);
    EXPECT_EQ (reopened.getWidth(), 1800);
    EXPECT_EQ (reopened.getHeight(), 1080);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    QZSpectralProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    QZSpectralEditor restoredEditor (restored);
    EXPECT_EQ (restoredEditor.getWidth(), 1800);
    EXPECT_EQ (restoredEditor.getHeight(), 1080);
}

TEST_F (EditorTest, TheProcessorCreatesThisEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_NE (dynamic_cast<QZSpectralEditor*> (editor.get()), nullptr);
    EXPECT_TRUE (editor->isResizable());
}

namespace
{
// A harmonic tone with one ringing resonance, played through the engine for
// about half a second of wall time while the display and meters tick as their
// timers would (their ballistics run on real time).
void playSignal (QZSpectralProcessor& processor, qz::EditorContent& content, int64_t& sampleIndex)
{
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);

    for (int frame = 0; frame < 30; ++frame)
    {
        for (int block = 0; block < 2; ++block)
        {
            buffer.clear();
            for (int i = 0; i < blockSize; ++i, ++sampleIndex)
            {
                const double t = (double) sampleIndex / rate;
                float x = 0.0f;
                for (int harmonic = 1; harmonic <= 24; ++harmonic)
                    x += 0.08f / (float) harmonic * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * harmonic * t);
                x += 0.15f * (float) std::sin (juce::MathConstants<double>::twoPi * 2960.0 * t);
                x += 0.01f * (random.nextFloat() - 0.5f);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor.processBlock (buffer, midi);
        }

        content.display.timerCallback();
        content.meters.timerCallback();
        juce::Thread::sleep (16);
    }
}
} // namespace

TEST_F (EditorTest, RendersTheWholeEditorWithASignalRunning)
{
    processor.prepareToPlay (48000.0, 512);
    int64_t sampleIndex = 0;

    // The share of pixels of a component that differ between two renderings of the editor.
    auto changedShare = [] (const juce::Component& editor, const juce::Image& before, const juce::Image& after, juce::Component& component)
    {
        const auto area = editor.getLocalArea (&component, component.getLocalBounds());
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
        return (float) changed / (float) (area.getWidth() * area.getHeight());
    };

    for (const auto& size : { juce::Point<int> (840, 504), juce::Point<int> (1200, 720), juce::Point<int> (2400, 1440) })
    {
        processor.uiWidth = size.x;
        processor.uiHeight = size.y;
        QZSpectralEditor editor (processor);

        const auto silent = editor.createComponentSnapshot (editor.getLocalBounds());
        playSignal (processor, *editor.getContent(), sampleIndex);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        ASSERT_EQ (image.getWidth(), size.x);
        ASSERT_EQ (image.getHeight(), size.y);

        const auto file = juce::File (QZ_TEST_OUTPUT_DIR).getChildFile ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));

        // The signal shows: the spectra fill the display and the meters' bars rise from the floor.
        EXPECT_GT (changedShare (editor, silent, image, editor.getContent()->display), 0.1f);
        EXPECT_GT (changedShare (editor, silent, image, editor.getContent()->meters), 0.05f);
    }
}
