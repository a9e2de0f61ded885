#include "EditorTestSupport.h"

#include "Parameters.h"
#include "RenderedRegions.h"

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
// about half a second while the display and meters tick as their timers
// would, a sixtieth of a second apart: the same frames on a busy machine as
// on a quiet one.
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

        content.display.updateFromSnapshot (1.0f / 60.0f);
        content.meters.timerCallback();
    }
}

// Each main region of the panel lies in the window where the layout, scaled as
// a whole, puts it (the 1200 x 720 rendering's places times the scale), apart
// from the others, and is drawn: not one flat colour.
void expectRegionsInPlaceAndDrawn (QZSpectralEditor& editor, const juce::Image& image,
                                   const std::vector<rendered::Region>& atDefaultSize)
{
    const auto regions = rendered::layoutRegions (editor);
    const auto scale = contentScale (editor);
    ASSERT_EQ (regions.size(), atDefaultSize.size());

    for (size_t i = 0; i < regions.size(); ++i)
    {
        const auto& [name, area] = regions[i];
        SCOPED_TRACE (name + " at " + area.toString());
        const auto expected = atDefaultSize[i].area.toFloat() * scale;

        EXPECT_NEAR (area.getX(), expected.getX(), 1.0f);
        EXPECT_NEAR (area.getY(), expected.getY(), 1.0f);
        EXPECT_NEAR (area.getRight(), expected.getRight(), 1.0f);
        EXPECT_NEAR (area.getBottom(), expected.getBottom(), 1.0f);
        EXPECT_TRUE (editor.getLocalBounds().contains (area));

        for (size_t j = i + 1; j < regions.size(); ++j)
            EXPECT_FALSE (area.intersects (regions[j].area)) << regions[j].name;

        EXPECT_GT (rendered::brightnessSpread (image, area), 0.02f) << "one flat colour";
    }
}

void writeRendering (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (QZ_TEST_OUTPUT_DIR).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}

#ifdef QZ_LINUX_RENDERED_DIR
// The Linux build's rendering of the same editor: the same regions in the same
// places, each drawn alike cell by cell. Text in another typeface moves a
// cell's brightness by a few hundredths; a region drawn blank or elsewhere
// moves it by far more.
void expectRegionsAsInTheLinuxRendering (const juce::Image& image, const std::vector<rendered::Region>& regions,
                                         const juce::String& name)
{
    const juce::File linuxFolder (QZ_LINUX_RENDERED_DIR);
    const auto linuxImage = juce::ImageFileFormat::loadFrom (linuxFolder.getChildFile (name + ".png"));
    const auto linuxRegions = rendered::fromJson (juce::JSON::parse (linuxFolder.getChildFile (name + ".json")));
    ASSERT_TRUE (linuxImage.isValid()) << "no Linux rendering in " << linuxFolder.getFullPathName();
    ASSERT_EQ (linuxImage.getBounds(), image.getBounds());
    ASSERT_EQ (linuxRegions.size(), regions.size());

    for (size_t i = 0; i < regions.size(); ++i)
    {
        const auto& [regionName, area] = regions[i];
        SCOPED_TRACE (regionName);
        EXPECT_EQ (linuxRegions[i].name, regionName);
        EXPECT_EQ (linuxRegions[i].area, area);

        const auto here = rendered::brightnessGrid (image, area);
        const auto there = rendered::brightnessGrid (linuxImage, area);
        for (size_t cell = 0; cell < here.size(); ++cell)
            EXPECT_NEAR (here[cell], there[cell], 0.06f) << "cell " << cell % rendered::gridColumns
                                                          << ", row " << cell / rendered::gridColumns;
    }
}
#endif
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

    // Where the regions lie at the layout's own size; the other sizes scale it.
    const auto atDefaultSize = [this]
    {
        processor.uiWidth = 1200;
        processor.uiHeight = 720;
        QZSpectralEditor editor (processor);
        return rendered::layoutRegions (editor);
    }();

    for (const auto& size : { juce::Point<int> (840, 504), juce::Point<int> (1200, 720), juce::Point<int> (2400, 1440) })
    {
        processor.uiWidth = size.x;
        processor.uiHeight = size.y;
        QZSpectralEditor editor (processor);
        const auto name = "editor-" + juce::String (size.x) + "x" + juce::String (size.y);

        const auto silent = editor.createComponentSnapshot (editor.getLocalBounds());
        playSignal (processor, *editor.getContent(), sampleIndex);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        ASSERT_EQ (image.getWidth(), size.x);
        ASSERT_EQ (image.getHeight(), size.y);

        writeRendering (image, name);

        // The signal shows: the spectra fill the display and the meters' bars rise from the floor.
        EXPECT_GT (changedShare (editor, silent, image, editor.getContent()->display), 0.1f);
        EXPECT_GT (changedShare (editor, silent, image, editor.getContent()->meters), 0.05f);

        expectRegionsInPlaceAndDrawn (editor, image, atDefaultSize);

        if (size.x == 1200)
        {
            // Kept beside the picture for another platform's run to compare with.
            const auto regionsFile = juce::File (QZ_TEST_OUTPUT_DIR).getChildFile (name + ".json");
            EXPECT_TRUE (regionsFile.replaceWithText (juce::JSON::toString (rendered::toJson (atDefaultSize))));

           #ifdef QZ_LINUX_RENDERED_DIR
            expectRegionsAsInTheLinuxRendering (image, atDefaultSize, name);
           #endif
        }
    }
}
