/*
 * Three meters polled about 30 times a second. Input and output peaks are taken from the processor
 * engine's atomics and the cut level from the display's smoothed maximum reduction. A level jumps
 * up at once to a new peak and otherwise falls 45 dB per second. The highest level in each quarter
 * second becomes the held number under the meter until the next window closes. paint splits the
 * area into three columns of label, bar and number, all derived from the current size.
 */
#include "LevelMeters.h"

#include "Palette.h"
#include "PluginProcessor.h"
#include "LookAndFeel.h"
#include "SpectrumDisplay.h"

#include <algorithm>
#include <cmath>

namespace qz
{

namespace
{
constexpr float floorDb = -90.0f;
// Matches the 33 ms timer, so the fall is 1.5 dB per tick.
constexpr float tickSeconds = 1.0f / 30.0f;
constexpr float fallPerTickDb = 45.0f * tickSeconds;
constexpr float holdWindowSeconds = 0.25f;
}

LevelMeters::LevelMeters (QZSpectralProcessor& processorToUse, SpectrumDisplay& displayToUse)
    : processor (&processorToUse), display (&displayToUse)
{
    setOpaque (true);
    startTimer (33);
}

LevelMeters::~LevelMeters()
{
    stopTimer();
}

float LevelMeters::toDecibels (float x)
{
    // For example, 0.5 gives about -6.02 dB, while 1e-6 would give -120 and is floored to -90.
    return x > 0.0f ? std::max (20.0f * std::log10 (x), floorDb) : floorDb;
}

juce::String LevelMeters::heldNumberText (float heldDb, bool isReduction)
{
    if (isReduction)
        return juce::String (heldDb, 1);
    // Levels at the -90 floor, or within 1 dB of it, read "-inf"; others are rounded to whole
    // decibels.
    return heldDb <= -89.0f ? juce::String ("-inf") : juce::String (juce::roundToInt (heldDb));
}

void LevelMeters::timerCallback()
{
    // Taking the peaks by exchange leaves the engine free to raise them again
    // at once, so a block that ends between two ticks shows at the next one.
    auto& engine = processor->engine;
    // The new level is the larger of the falling old one and the fresh peak: from -10 dB, a peak
    // of -20 dB shows -11.5.
    inputLevelDb = std::max (inputLevelDb - fallPerTickDb, toDecibels (engine.inputPeak.exchange (0.0f, std::memory_order_relaxed)));
    outputLevelDb = std::max (outputLevelDb - fallPerTickDb, toDecibels (engine.outputPeak.exchange (0.0f, std::memory_order_relaxed)));
    // The cut needs no decay here because the display already smooths it.
    cutLevelDb = display->smoothedMaxReduction;

    windowSeconds += tickSeconds;
    inputWindowMaxDb = std::max (inputWindowMaxDb, inputLevelDb);
    outputWindowMaxDb = std::max (outputWindowMaxDb, outputLevelDb);
    cutWindowMaxDb = std::max (cutWindowMaxDb, cutLevelDb);

    // The window closes on the eighth tick, about 0.267 s, since seven ticks make only about 0.233
    // s.
    if (windowSeconds >= holdWindowSeconds)
    {
        inputHeldDb = inputWindowMaxDb;
        outputHeldDb = outputWindowMaxDb;
        cutHeldDb = cutWindowMaxDb;
        inputWindowMaxDb = floorDb;
        outputWindowMaxDb = floorDb;
        // The cut window restarts at 0, the value that means no reduction, while the levels
        // restart at the floor.
        cutWindowMaxDb = 0.0f;
        windowSeconds = 0.0f;
    }

    repaint();
}

void LevelMeters::paint (juce::Graphics& g)
{
    const auto* qzLook = findQZLookAndFeel (*this);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (Palette::background);
    g.setColour (juce::Colour (0xff121519));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 7.0f);
    g.setColour (Palette::displayBackground);
    g.fillRoundedRectangle (2.0f, 2.0f, std::max (w - 4.0f, 0.0f), std::max (h - 4.0f, 0.0f), 6.0f);
    g.setColour (Palette::outline.withAlpha ((juce::uint8) 0xb2));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 7.0f, 1.0f);

    // Six pixels of margin on each side; a 92-pixel meter gives columns of about 26.7 px.
    const float columnWidth = std::max (w - 12.0f, 0.0f) / 3.0f;
    // With a height of 380: usable is 360, the label takes 16, rest is 344, the number takes 16, a
    // 4-pixel gap leaves a 324-pixel bar from y 26, and numbers start at y 354.
    const float usable = std::max (h - 20.0f, 0.0f);
    const float labelHeight = std::min (usable, 16.0f);
    const float rest = usable - labelHeight;
    const float numberHeight = std::min (rest, 16.0f);
    const float barHeight = (rest - numberHeight) - std::min (rest - numberHeight, 4.0f);
    // Bars are at most 7 px wide and centred in their column.
    const float barWidth = std::min (columnWidth - 8.0f, 7.0f);
    const float barTop = 10.0f + labelHeight;
    const float numberTop = usable + 10.0f - numberHeight;

    struct Column
    {
        const char* label;
        float level, held;
        bool isReduction;
    };
    const Column columns[] { { "In", inputLevelDb, inputHeldDb, false },
                             { "Cut", cutLevelDb, cutHeldDb, true },
                             { "Out", outputLevelDb, outputHeldDb, false } };

    for (int i = 0; i < 3; ++i)
    {
        const auto& column = columns[i];
        const float x = 6.0f + (float) i * columnWidth;
        const float barLeft = x + (columnWidth - barWidth) / 2.0f;

        g.setFont (uiFontFor (qzLook, 12.0f));
        g.setColour (Palette::dimText);
        g.drawText (column.label, juce::Rectangle<float> (x, 10.0f, columnWidth, labelHeight), juce::Justification::centred, true);

        g.setColour (juce::Colour (0xff111316));
        g.fillRoundedRectangle (barLeft, barTop, barWidth, barHeight, 2.0f);

        if (column.isReduction)
        {
            // The reduction hangs from the top, full at 24 dB.
            const float fraction = juce::jlimit (0.0f, 1.0f, column.level / 24.0f);
            g.setColour (Palette::accent.withAlpha ((juce::uint8) 0xe6));
            g.fillRoundedRectangle (barLeft, barTop, barWidth, std::max (fraction * barHeight, 0.0f), 2.0f);
        }
        else
        {
            // The scale runs from -60 dB (empty) to +6 dB (full): -27 dB fills half, and 0 dB
            // fills about 91%.
            const float fraction = juce::jlimit (0.0f, 1.0f, (column.level + 60.0f) / 66.0f);
            const float fillTop = barTop + (1.0f - fraction) * barHeight;
            g.setGradientFill (juce::ColourGradient (Palette::brightText.withAlpha ((juce::uint8) 0xe6), barLeft, barTop,
                                                     juce::Colour (0xff6b717a), barLeft, barTop + barHeight, false));
            g.fillRoundedRectangle (barLeft, fillTop, barWidth, std::max (barTop + barHeight - fillTop, 0.0f), 2.0f);

            // A red cap at the top of the bar shows any level above 0 dB.
            if (column.level > 0.0f)
            {
                g.setColour (juce::Colour (0xffff5a4a));
                g.fillRoundedRectangle (barLeft, barTop, barWidth, 4.0f, 2.0f);
            }
        }

        g.setFont (uiFontFor (qzLook, 11.0f));
        g.setColour (Palette::dimText);
        // The held value, not the moving one, is printed under the bar.
        g.drawText (heldNumberText (column.held, column.isReduction), juce::Rectangle<float> (x, numberTop, columnWidth, numberHeight), juce::Justification::centred, true);
    }
}

} // namespace qz
