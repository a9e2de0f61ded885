/*
 * Paints qz::SpectrumDisplay offscreen and checks the pixels. The tests cover the sensitivity
 * curve through the band handles, the shading of cut ranges, handle colours, rebuilding the curve
 * after edits and resizes, a live scene with reduction labels, and the empty state. The fixture
 * owns a processor, a look and feel and a display. play writes synthetic spectra into the engine's
 * snapshot under its display lock and then advances the display by one frame per snapshot. render
 * paints the display into an image and saves it as a PNG. The helper functions above the fixture
 * compare pixels by colour distance, brightness or exact equality.
 */
#include "LookAndFeel.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "SpectrumDisplay.h"
#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using qz::Palette;
using qz::SpectrumDisplay;

namespace
{
// One frame at 60 frames per second, passed as the elapsed time of each display update.
constexpr float tick = 1.0f / 60.0f;

// Euclidean distance in RGB, ignoring alpha. Black to white is about 441.7, so the thresholds of
// 25 to 60 used below allow only small shifts.
float colourDistance (juce::Colour a, juce::Colour b)
{
    const auto d = [] (juce::uint8 x, juce::uint8 y) { return (float) x - (float) y; };
    return std::hypot (d (a.getRed(), b.getRed()), d (a.getGreen(), b.getGreen()), d (a.getBlue(), b.getBlue()));
}

// Pixels of an image region whose colour lies within a distance of a colour.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, float distance)
{
    int count = 0;
    // Clipping to the image lets a box around a handle near an edge be counted without reading
    // outside the image.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += colourDistance (image.getPixelAt (x, y), colour) < distance ? 1 : 0;
    return count;
}

float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
    // The max with 1 keeps an empty area from dividing by zero; such an area gives 0.
    return (float) (sum / std::max (1, area.getWidth() * area.getHeight()));
}

int countDifferent (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

class SpectrumDrawingTest : public ::testing::Test
{
protected:
    SpectrumDrawingTest()
    {
        display.setLookAndFeel (&lookAndFeel);
        display.setSize (1020, 420);
        // The perceptual setting starts at 0 so that every test draws the same way.
        setPlain (ParamIDs::perceptual, 0.0f);
    }

    // Clears the display's pointer to the fixture's look and feel before the members are
    // destroyed.
    ~SpectrumDrawingTest() override { display.setLookAndFeel (nullptr); }

    // Publishes snapshots the way the engine does, on an axis from 20 Hz to
    // 22 kHz, and runs the display's frames over them.
    void play (int frames, const std::function<void (DisplaySnapshot&, float hz, size_t k)>& fillPoint)
    {
        for (int i = 0; i < frames; ++i)
        {
            {
                auto& s = processor.engine.snapshot;
                // The snapshot is written while the engine's display lock is held. The lock's
                // scope closes before the display update reads it.
                const juce::SpinLock::ScopedLockType lock (processor.engine.displayLock);
                s.fMin = 20.0f;
                s.fMax = 22000.0f;
                // Bins are spaced evenly in octaves. With step = log2(1100) / (numLogBins - 1),
                // bin 0 sits at 20 Hz and the last bin at 22 kHz.
                const float step = std::log2 (s.fMax / s.fMin) / (float) (numLogBins - 1);
                for (size_t k = 0; k < (size_t) numLogBins; ++k)
                    fillPoint (s, s.fMin * std::exp2 ((float) k * step), k);
                s.reducingBins = 130;
                ++s.frameCounter;
            }
            display.updateFromSnapshot (tick);
        }
    }

    void playSilence()
    {
        play (1, [] (DisplaySnapshot& s, float, size_t k)
        {
            // -120 dB with no reduction counts as audio having arrived, with nothing in it to
            // draw.
            s.inputDb[k] = s.outputDb[k] = -120.0f;
            s.reductionDb[k] = 0.0f;
        });
    }

    // Paints the display offscreen and keeps a PNG in the build folder for a person to look at.
    juce::Image render (const juce::String& name)
    {
        // The final argument clears the image to transparent before painting.
        juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
        {
            // The Graphics context goes out of scope before the image is saved or returned.
            juce::Graphics g (image);
            display.paint (g);
        }

        const juce::File dir (QZ_TEST_OUTPUT_DIR);
        dir.createDirectory();
        const auto file = dir.getChildFile ("spectrum-" + name + ".png");
        // FileOutputStream writes after the end of an existing file, so the old file is deleted
        // first to leave only the new PNG.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return image;
    }

    // These forward to the helpers of the same names at global scope.
    void setPlain (const juce::String& parameterID, float value) { ::setPlain (display, parameterID, value); }
    void setBand (int band, float hz, float gainDb, float q, int mode) { ::setBand (display, band, hz, gainDb, q, mode); }

    juce::Rectangle<int> plot() const { return display.plotArea.toNearestInt(); }
    int xOf (float hz) const { return juce::roundToInt (display.frequencyToX (hz)); }

    QZSpectralProcessor processor;
    qz::QZLookAndFeel lookAndFeel;
    SpectrumDisplay display { processor };
};

//==============================================================================
TEST_F (SpectrumDrawingTest, CurvePassesThroughEveryBandHandle)
{
    struct Band { int band; float hz, gainDb; };
    const Band bands[] { { 0, 100.0f, 9.0f }, { 2, 400.0f, -6.0f }, { 4, 1600.0f, 3.0f }, { 6, 6400.0f, -10.0f } };
    for (const auto& b : bands)
        setBand (b.band, b.hz, b.gainDb, 4.0f, 1);
    setBand (7, 12000.0f, 8.0f, 4.0f, 2); // bypassed: a handle, but the curve stays flat there
    playSilence();

    const auto image = render ("curve-through-handles");
    const auto p = display.plotArea;

    for (const auto& b : bands)
    {
        SCOPED_TRACE (b.hz);
        const auto handle = display.getHandlePosition (b.band);
        // sensitivityCurve holds one value per pixel column of the plot, counted from the plot's
        // left edge.
        const auto column = (size_t) (handle.x - p.getX());
        // At each active band's own frequency the curve passes within one pixel of its handle.
        EXPECT_NEAR (display.sensitivityToY (display.sensitivityCurve[column]), handle.y, 1.0f);

        // Just outside the handle's ring, on both sides, the curve's line is drawn
        // where the curve says.
        for (const int dx : { -11, 11 })
        {
            // 11 pixels from the centre lies outside the handle's ring, where only the curve's
            // line can be drawn.
            const int x = juce::roundToInt (handle.x) + dx;
            const float y = display.sensitivityToY (display.sensitivityCurve[(size_t) ((float) x - p.getX())]);
            // A 1 × 4 pixel box around the curve's y allows for rounding and line thickness.
            const auto nearLine = juce::Rectangle<int> (x, juce::roundToInt (y) - 2, 1, 4);
            EXPECT_GT (countNear (image, nearLine, Palette::accent, 60.0f), 0) << "dx " << dx;
        }
    }

    const auto bypassed = display.getHandlePosition (7);
    // The bypassed band adds nothing: the curve is 0 dB at its handle.
    EXPECT_NEAR (display.sensitivityCurve[(size_t) (bypassed.x - p.getX())], 0.0f, 1.0e-3f);
}

TEST_F (SpectrumDrawingTest, CutShadingCoversTheCutRangesOnly)
{
    // A loud flat spectrum, so that the plot has something to darken.
    play (30, [] (DisplaySnapshot& s, float, size_t k)
    {
        s.inputDb[k] = -12.0f;
        s.outputDb[k] = -18.0f;
        s.reductionDb[k] = 0.0f;
    });
    const auto open = render ("cuts-off");

    setPlain (ParamIDs::lowcut, 200.0f);
    setPlain (ParamIDs::highcut, 5000.0f);
    const auto cut = render ("cuts-200Hz-5kHz");

    const auto p = plot();
    const int margin = 14; // clear of the cut handles' pills
    const auto passed = juce::Rectangle<int>::leftTopRightBottom (xOf (200.0f) + margin, p.getY(), xOf (5000.0f) - margin, p.getBottom());
    const auto belowLowCut = juce::Rectangle<int>::leftTopRightBottom (p.getX() + 1, p.getY(), xOf (200.0f) - margin, p.getBottom());
    const auto aboveHighCut = juce::Rectangle<int>::leftTopRightBottom (xOf (5000.0f) + margin, p.getY(), p.getRight() - 1, p.getBottom());

    // Cut settings must leave every pixel of the passed range unchanged.
    EXPECT_EQ (countDifferent (open, cut, passed), 0);
    // The heat strip is drawn independently of the cut settings.
    EXPECT_EQ (countDifferent (open, cut, display.heatStrip.toNearestInt()), 0);
    for (const auto& shaded : { belowLowCut, aboveHighCut })
        EXPECT_LT (meanBrightness (cut, shaded), 0.65f * meanBrightness (open, shaded));
}

TEST_F (SpectrumDrawingTest, HandlesDrawInTheirBandColours)
{
    // The bands are spaced 1.3 octaves apart from 40 Hz (band 6 is about 8.9 kHz), with gains
    // alternating between +6 and -6 dB.
    for (int band = 0; band < 7; ++band)
        setBand (band, 40.0f * std::pow (2.0f, (float) band * 1.3f), band % 2 == 0 ? 6.0f : -6.0f, 1.0f, 1);
    // Mode 2 is the bypassed mode, so band 7's handle must look different from the others.
    setBand (7, 15000.0f, 0.0f, 1.0f, 2);
    display.hoverIndex = 3;
    playSilence();

    const auto image = render ("handles");

    for (int band = 0; band < 8; ++band)
    {
        SCOPED_TRACE (band);
        const auto centre = display.getHandlePosition (band).toInt();
        // A 16 × 16 box around the handle's centre catches its ring.
        const auto box = juce::Rectangle<int> (16, 16).withCentre (centre);
        const auto own = qz::bandColours[(size_t) band];

        if (band == 7)
        {
            // The bypassed handle shows none of its own colour, only the dim text colour.
            EXPECT_EQ (countNear (image, box, own, 25.0f), 0);
            EXPECT_GE (countNear (image, box, Palette::dimText, 25.0f), 10);
        }
        else
        {
            EXPECT_GE (countNear (image, box, own, 25.0f), 10);
        }
    }

    // The hovered handle is filled with its colour, the others with the background.
    const auto hovered = display.getHandlePosition (3).toInt();
    // Five pixels left of the centre lies inside the ring, where the fill is drawn.
    EXPECT_LT (colourDistance (image.getPixelAt (hovered.x - 5, hovered.y), qz::bandColours[3]), 25.0f);
    const auto plain = display.getHandlePosition (2).toInt();
    EXPECT_LT (colourDistance (image.getPixelAt (plain.x - 5, plain.y), Palette::displayBackground), 25.0f);
}

TEST_F (SpectrumDrawingTest, CurveIsRebuiltForNewParametersAndColumns)
{
    setBand (0, 1000.0f, 6.0f, 1.0f, 1);
    render ("curve-before");
    const auto p = display.plotArea;
    // p is a copy taken before the resize, so after setSize the column is recomputed from the new
    // plotArea.
    const auto column = [&] { return (size_t) (display.frequencyToX (1000.0f) - p.getX()); };
    // A mode 1 band reaches its full gain at its own frequency.
    EXPECT_NEAR (display.sensitivityCurve[column()], 6.0f, 0.05f);

    setPlain (ParamIDs::bandGain[0], -3.0f);
    render ("curve-after-edit");
    EXPECT_NEAR (display.sensitivityCurve[column()], -3.0f, 0.05f);

    display.setSize (620, 300);
    render ("curve-after-resize");
    // After the resize the curve is rebuilt with one value per column, matching the shown input.
    EXPECT_EQ (display.sensitivityCurve.size(), display.shownInputDb.size());
    EXPECT_NEAR (display.sensitivityCurve[(size_t) (display.frequencyToX (1000.0f) - display.plotArea.getX())], -3.0f, 0.05f);
}

TEST_F (SpectrumDrawingTest, LiveSceneShowsReductionLabelsAndHeatStrip)
{
    // Harmonics over a falling floor, with the engine pulling down three of them.
    const auto reductionAt = [] (float hz)
    {
        float db = 0.0f;
        for (const auto& [centre, depth] : { std::pair { 300.0f, 6.0f }, { 2500.0f, 9.0f }, { 7000.0f, 4.0f } })
            db = std::max (db, depth * std::exp (-0.5f * std::pow (std::log2 (hz / centre) / 0.04f, 2.0f)));
        return db;
    };
    play (90, [&] (DisplaySnapshot& s, float hz, size_t k)
    {
        // Bins within 8 Hz of a multiple of 110 Hz get a 14 dB harmonic peak.
        const float harmonic = std::abs (std::remainder (hz, 110.0f)) < 8.0f ? 14.0f : 0.0f;
        // The floor falls 8 dB per octave from -30 dB at 100 Hz. Harmonics are added only below 4
        // kHz.
        s.inputDb[k] = -30.0f - 8.0f * std::log2 (hz / 100.0f) + (hz < 4000.0f ? harmonic : 0.0f);
        s.reductionDb[k] = reductionAt (hz);
        s.outputDb[k] = s.inputDb[k] - s.reductionDb[k];
    });

    setBand (1, 300.0f, 6.0f, 2.0f, 1);
    setBand (4, 2500.0f, -4.0f, 1.5f, 2);
    setBand (6, 8000.0f, 3.0f, 0.7f, 1);
    setPlain (ParamIDs::lowcut, 40.0f);
    display.selectedBand = 4;
    display.mouseInside = true;
    display.lastMouse = { display.frequencyToX (600.0f), display.plotArea.getCentreY() + 60.0f };

    const auto image = render ("live");

    int labels = 0;
    for (const auto& label : display.peakLabels)
        labels += label.active ? 1 : 0;
    // One active label is expected for each of the three reduction peaks.
    EXPECT_EQ (labels, 3);
    // The status line names the deepest reduction, 9 dB near 2.5 kHz.
    EXPECT_TRUE (display.statusText.contains ("max 9.0 dB at 2."));

    // The heat strip sinks where the engine reduces: darker at 2.5 kHz than
    // just beside it, where the input is about as loud.
    const auto strip = display.heatStrip;
    const auto stripY = juce::roundToInt (strip.getCentreY());
    // Maps a frequency to a strip x in proportion to its position across the plot.
    const auto stripX = [&] (float hz) { return juce::roundToInt (strip.getX() + (display.frequencyToX (hz) - display.plotArea.getX()) / display.plotArea.getWidth() * strip.getWidth()); };
    // At 2.5 kHz the strip must be less than half as bright as at 2 kHz.
    EXPECT_LT (image.getPixelAt (stripX (2500.0f), stripY).getBrightness(), 0.5f * image.getPixelAt (stripX (2000.0f), stripY).getBrightness());

    // The reduction hangs from the top of the plot at 2.5 kHz, and not at 1 kHz.
    const auto reducedTop = juce::roundToInt (display.reductionToY (4.0f));
    // At the 4 dB depth, the reduction fill must make 2.5 kHz at least 0.2 brighter than 1 kHz,
    // where nothing is reduced.
    EXPECT_GT (meanBrightness (image, { xOf (2500.0f), reducedTop, 1, 1 }), meanBrightness (image, { xOf (1000.0f), reducedTop, 1, 1 }) + 0.2f);
}

TEST_F (SpectrumDrawingTest, BeforeAudioAndWithoutBandsTheDisplayExplainsItself)
{
    const auto image = render ("before-audio");
    const auto p = plot();

    // The no-data message in the lower part of the plot and the band hint below
    // the centre line, each drawn as text.
    const auto message = juce::Rectangle<int> (p.getX() + 50, juce::roundToInt (p.getY() + 0.55f * p.getHeight()), p.getWidth() - 100, 16);
    EXPECT_GT (countNear (image, message, Palette::dimText, 40.0f), 20);
    const auto hint = juce::Rectangle<int> (p.getCentreX() - 100, p.getCentreY() + 34, 200, 24);
    EXPECT_GT (countNear (image, hint, Palette::text, 40.0f), 20);

    // One band plus one frame of audio must remove both texts.
    setBand (0, 100.0f, 0.0f, 1.0f, 2);
    playSilence();
    const auto after = render ("after-audio");
    EXPECT_EQ (countNear (after, message, Palette::dimText, 40.0f), 0);
    EXPECT_EQ (countNear (after, hint, Palette::text, 40.0f), 0);
}

} // namespace
