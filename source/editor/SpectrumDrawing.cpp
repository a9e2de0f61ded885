/*
 * Paints the spectrum display in layers, each later layer drawn over the earlier ones: frame,
 * grids, input and output spectra, the reduction hanging from the top, peak labels, cut shading,
 * the sensitivity curve, the heat strip, handles, readouts and hint boxes, the status box and the
 * no-data message. The per-column vectors (shownInputDb, shownOutputDb, shownReductionDb,
 * reductionHoldDb) and plotArea and heatStrip are filled elsewhere and only read here. Column j is
 * drawn one pixel to the right of column j-1, so the vectors are expected to be as long as
 * plotArea is wide. Value-to-pixel mappings are chosen by passing a member-function pointer to the
 * shared path builders.
 */
#include "SpectrumDisplay.h"

#include "LookAndFeel.h"
#include "Parameters.h"

#include <cmath>

namespace qz
{

namespace
{
const juce::Colour white { 0xffffffffu };
const juce::Colour transparentWhite { 0x00ffffffu };
// Passed as drawText's last argument, so text too wide for its box is cut short with an ellipsis
// rather than overflowing.
constexpr bool ellipses = true;

// Measures with whatever font is current, so callers set the font first and the width then matches
// what drawText will render.
float textWidth (const juce::Graphics& g, const juce::String& text)
{
    return g.getCurrentFont().getStringWidthFloat (text);
}

void horizontalLineAt (juce::Graphics& g, float y, float left, float right)
{
    // drawHorizontalLine takes a whole-pixel y, so the float position is rounded to the nearest
    // row.
    g.drawHorizontalLine (juce::roundToInt (y), left, right);
}

void verticalLineAt (juce::Graphics& g, float x, float top, float bottom)
{
    // drawVerticalLine takes a whole-pixel x, so the float position is rounded to the nearest
    // column.
    g.drawVerticalLine (juce::roundToInt (x), top, bottom);
}

// A vertical fade of one colour's alpha, used for sheens and shadows.
void fillVerticalGradient (juce::Graphics& g, juce::Colour top, float y0, juce::Colour bottom, float y1)
{
    g.setGradientFill (juce::ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false));
}
}

void SpectrumDisplay::paint (juce::Graphics& g)
{
    const auto* look = findQZLookAndFeel (*this);
    // The column count; it is zero until the columns have been sized, so the data layers below are
    // guarded on it.
    const size_t n = shownInputDb.size();

    drawFrame (g);
    g.setFont (uiFontFor (look, 12.0f));
    drawGrids (g);

    // Spectra and reduction are only drawn with at least two columns.
    if (n > 1)
    {
        drawSpectra (g);
        drawReduction (g, look);
    }
    // Peak labels need more than four columns, which also keeps their clamped column index in
    // range.
    if (n > 4)
        drawPeakLabels (g, look);

    // The curve is read from the parameters once per paint and shared by the shading, the curve,
    // the handles, the readout and the hint, so every layer in one frame agrees.
    const auto curve = getCurveParams();
    drawCutShading (g, curve);
    // The curve is refreshed even when it is not drawn.
    updateSensitivityCurve (curve);
    if (n > 1)
        drawSensitivityCurve (g, look, curve);

    drawHeatStrip (g);
    drawCutHandles (g, curve);
    // drawBandHandles returns how many band handles it drew; with none, the empty-curve hint below
    // invites adding one.
    const int bandHandlesDrawn = drawBandHandles (g, look);
    drawBandReadout (g, look, curve);
    drawHintBox (g, look, curve);

    if (bandHandlesDrawn == 0)
        drawEmptyCurveHint (g, look);

    drawStatusBox (g, look);

    // hasData stays false until the first snapshot arrives, so this message is the topmost layer
    // until then.
    if (! hasData)
        drawNoDataMessage (g, look);
}

void SpectrumDisplay::drawFrame (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Inset by 2 px on each side; the max keeps the size from going negative when the component is
    // smaller than 4 px.
    const juce::Rectangle<float> inner (2.0f, 2.0f, std::max (0.0f, w - 4.0f), std::max (0.0f, h - 4.0f));

    g.fillAll (Palette::background);
    g.setColour (juce::Colour (0xff121519));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 7.0f);
    g.setColour (Palette::displayBackground);
    g.fillRoundedRectangle (inner, 6.0f);
    // A faint sheen over the inner rectangle, fading from 3.5% white at the top to nothing 80 px
    // down.
    fillVerticalGradient (g, white.withAlpha (0.035f), 0.0f, transparentWhite, 80.0f);
    g.fillRoundedRectangle (inner, 6.0f);
    g.setColour (Palette::outline.withAlpha (0.7f));
    // The outline sits on half-pixel coordinates so the 1 px stroke covers whole pixel rows and
    // columns.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 7.0f, 1.0f);
}

void SpectrumDisplay::drawGrids (juce::Graphics& g) const
{
    const auto& p = plotArea;

    for (const int hz : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
    {
        const float x = frequencyToX ((float) hz);
        g.setColour (white.withAlpha (0.05f));
        verticalLineAt (g, x, p.getY(), p.getBottom());
        g.setColour (Palette::dimText.withAlpha (0.8f));
        // Thousands become a "k" label: 2000 gives "2k", 10000 gives "10k", and 500 stays "500".
        const auto label = hz >= 1000 ? juce::String (hz / 1000) + "k" : juce::String (hz);
        // A 48 px label box centred on the grid line, just below the plot's bottom edge.
        g.drawText (label, juce::Rectangle<float> (x - 24.0f, p.getBottom() + 3.0f, 48.0f, 14.0f), juce::Justification::centred, ellipses);
    }

    for (const int db : { 0, -24, -48, -72 })
    {
        // The level lines go through levelToY, so they line up with the spectrum paths built from
        // the same mapping.
        const float y = levelToY ((float) db);
        g.setColour (white.withAlpha (0.035f));
        horizontalLineAt (g, y, p.getX(), p.getRight());
        g.setColour (Palette::dimText.withAlpha (0.45f));
        g.drawText (juce::String (db), juce::Rectangle<float> (p.getX() + 4.0f, y + 1.0f, 40.0f, 13.0f), juce::Justification::centredLeft, ellipses);
    }
}

// Puts column j at x = plotArea.getX() + j + 0.5, the centre of its pixel, with y from the given
// mapping; an empty vector gives an empty path.
juce::Path SpectrumDisplay::makeColumnLine (const std::vector<float>& values, ValueToY toY) const
{
    juce::Path line;
    for (size_t j = 0; j < values.size(); ++j)
    {
        const juce::Point<float> point (plotArea.getX() + (float) j + 0.5f, (this->*toY) (values[j]));
        if (j == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);
    }
    return line;
}

// Builds a closed polygon from the left edge at baseY, through every column point, to the right
// edge at baseY. A base at the bottom gives a filled spectrum; a base at the top gives a shape
// hanging down.
juce::Path SpectrumDisplay::makeColumnArea (const std::vector<float>& values, ValueToY toY, float baseY) const
{
    juce::Path area;
    area.startNewSubPath (plotArea.getX(), baseY);
    for (size_t j = 0; j < values.size(); ++j)
        area.lineTo (plotArea.getX() + (float) j + 0.5f, (this->*toY) (values[j]));
    area.lineTo (plotArea.getRight(), baseY);
    area.closeSubPath();
    return area;
}

juce::Path SpectrumDisplay::makeSpectrumPath (const std::vector<float>& levelsDb) const
{
    return makeColumnArea (levelsDb, &SpectrumDisplay::levelToY, plotArea.getBottom());
}

void SpectrumDisplay::drawSpectra (juce::Graphics& g) const
{
    const auto& p = plotArea;
    // Both spectra are areas closed along the plot's bottom edge.
    const auto input = makeSpectrumPath (shownInputDb);
    const auto output = makeSpectrumPath (shownOutputDb);

    // The input is drawn first, so the output covers it wherever the output is louder.
    g.setGradientFill (makeSpectrumGradient (p.getX(), p.getRight(), 0.0f, 0.24f));
    g.fillPath (input);
    g.setColour (white.withAlpha (0.18f));
    g.strokePath (input, juce::PathStrokeType (1.0f));

    g.setGradientFill (makeSpectrumGradient (p.getX(), p.getRight(), 0.0f, 0.86f));
    g.fillPath (output);
    // The output darkens towards the bottom of the plot.
    fillVerticalGradient (g, Palette::displayBackground.withAlpha (0.0f), p.getY() + 0.45f * p.getHeight(),
                          Palette::displayBackground.withAlpha (0.55f), p.getBottom());
    // The output area is filled a second time with the darkening gradient, which starts 45% of the
    // way down the plot.
    g.fillPath (output);

    // The output's edge is stroked as an open line so the closing edges of the area are not
    // outlined.
    const auto outputLine = makeColumnLine (shownOutputDb, &SpectrumDisplay::levelToY);
    g.setColour (Palette::brightText.withAlpha (0.85f));
    g.strokePath (outputLine, juce::PathStrokeType (1.2f));
}

void SpectrumDisplay::drawReduction (juce::Graphics& g, const QZLookAndFeel* look) const
{
    const auto& p = plotArea;
    // The reduction hangs down from the top edge of the plot.
    const auto area = makeColumnArea (shownReductionDb, &SpectrumDisplay::reductionToY, p.getY());
    const auto line = makeColumnLine (shownReductionDb, &SpectrumDisplay::reductionToY);
    // The hold values use the same mapping as the live reduction, so the dashed line sits on or
    // below the live curve.
    const auto hold = makeColumnLine (reductionHoldDb, &SpectrumDisplay::reductionToY);

    g.setGradientFill (makeSpectrumGradient (p.getX(), p.getRight(), 0.0f, 0.7f));
    g.fillPath (area);
    fillVerticalGradient (g, white.withAlpha (0.1f), p.getY(), transparentWhite, p.getY() + 0.42f * p.getHeight());
    g.fillPath (area);
    g.setColour (Palette::brightText.withAlpha (0.9f));
    g.strokePath (line, juce::PathStrokeType (1.3f));

    const float dashes[] { 3.0f, 3.0f };
    juce::Path dashedHold;
    // createDashedStroke turns the hold line into an outline of 3 px dashes and 3 px gaps, which
    // is then filled rather than stroked.
    juce::PathStrokeType (1.0f).createDashedStroke (dashedHold, hold, dashes, 2, {}, 1.0f);
    g.setColour (Palette::brightText.withAlpha (0.35f));
    g.fillPath (dashedHold);

    g.setFont (uiFontFor (look, 11.0f));
    // Scale marks in the right 60 px: reductionToY maps 0 to 24 dB onto the top 42% of the plot,
    // so 12 dB lies 21% of the way down. The labels read as negative numbers because they show a
    // cut.
    for (const int db : { 6, 12, 18 })
    {
        const float y = reductionToY ((float) db);
        g.setColour (white.withAlpha (0.04f));
        horizontalLineAt (g, y, p.getRight() - 60.0f, p.getRight());
        g.setColour (Palette::dimText.withAlpha (0.6f));
        g.drawText ("-" + juce::String (db), juce::Rectangle<float> (p.getRight() - 40.0f, y - 13.0f, 36.0f, 12.0f),
                    juce::Justification::centredRight, ellipses);
    }
}

void SpectrumDisplay::drawPeakLabels (juce::Graphics& g, const QZLookAndFeel* look) const
{
    const auto& p = plotArea;
    const auto n = (int) shownReductionDb.size();
    g.setFont (uiFontFor (look, 11.0f));

    for (const auto& label : peakLabels)
    {
        const float a = label.alpha;
        // Skips free slots, labels that have almost faded out, and labels whose text has not yet
        // been built.
        if (! label.active || a <= 0.01f || label.text.isEmpty())
            continue;

        const float x = p.getX() + label.column + 0.5f;
        // The nearest whole column, clamped into range, gives the point on the reduction curve
        // that the leader line reaches down to.
        const int k = juce::jlimit (0, n - 1, juce::roundToInt (label.column));
        const float peakY = reductionToY (shownReductionDb[(size_t) k]);

        const float tw = textWidth (g, label.text) + 14.0f;
        // Rows stack the boxes: row 0 sits 4 px below the plot's top and row 1 sits 21 px lower.
        const float top = (float) label.row * 21.0f + p.getY() + 4.0f;
        float left = x - tw / 2.0f;
        // Clear of the plot's left edge and of the reduction scale on the right.
        left = left < p.getX() + 2.0f ? p.getX() + 2.0f : std::min (left, p.getRight() - tw - 44.0f);
        const juce::Rectangle<float> box (left, top, tw, 17.0f);
        const auto colour = spectrumColourAt (label.column / (float) n);

        // The leader line runs from the box's bottom edge down to the curve, and is drawn only
        // when the curve lies below the box.
        if (peakY > top + 17.0f)
        {
            g.setColour (colour.withAlpha (0.55f * a));
            g.drawLine (x, top + 17.0f, x, peakY, 1.0f);
        }
        g.setColour (Palette::displayBackground.withAlpha (0.82f * a));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (colour.withAlpha (0.8f * a));
        g.drawRoundedRectangle (box, 3.0f, 1.0f);
        g.setColour (Palette::brightText.withAlpha (a));
        g.drawText (label.text, box, juce::Justification::centred, ellipses);
    }
}

// One bar per strip column in the spectrum colour map, brightened by the input
// level and sunk into the background by the reduction.
void SpectrumDisplay::drawHeatStrip (juce::Graphics& g) const
{
    const auto& strip = heatStrip;
    // At least one bar is drawn, even for a strip with no width.
    const int columns = std::max (1, (int) strip.getWidth());
    const size_t n = shownInputDb.size();

    for (int j = 0; j < columns; ++j)
    {
        float level = -90.0f, reduction = 0.0f;
        if (n > 0)
        {
            // Strip column j maps proportionally onto data column k, clamped to the last column;
            // with equal widths k equals j.
            const auto k = std::min ((size_t) ((float) j / (float) columns * (float) n), n - 1);
            level = shownInputDb[k];
            reduction = shownReductionDb[k];
        }

        // Input levels from -84 dB to -12 dB map onto t from 0 to 1. At -48 dB, t is 0.5 and the
        // brightness factor is about 0.14 + 0.86 × 0.57 ≈ 0.63. With no columns the defaults of
        // -90 dB and no reduction give the minimum factor of 0.14.
        const float t = juce::jlimit (0.0f, 1.0f, (level + 84.0f) / 72.0f);
        const float brightness = 0.14f + 0.86f * std::pow (t, 0.8f);
        // Reductions of 9 dB or more blend the bar 94% of the way into the background; smaller
        // reductions blend less, along a 0.7 power curve.
        const float u = juce::jlimit (0.0f, 1.0f, reduction / 9.0f);
        const float darkening = 0.94f * std::pow (u, 0.7f);

        const auto base = spectrumColourAt ((float) j / (float) columns);
        float hue = 0.0f, saturation = 0.0f, baseBrightness = 0.0f;
        base.getHSB (hue, saturation, baseBrightness);
        // Only the brightness is scaled, capped at 1; the hue, saturation and alpha of the
        // colour-map entry are kept.
        const juce::Colour lit (hue, saturation, std::min (1.0f, brightness * baseBrightness), base.getFloatAlpha());

        g.setColour (lit.interpolatedWith (Palette::displayBackground, darkening));
        g.fillRect (strip.getX() + (float) j, strip.getY(), 1.0f, strip.getHeight());
    }

    // A sheen over the top 60% of the strip, drawn over the bars, followed by a dark frame.
    fillVerticalGradient (g, white.withAlpha (0.12f), strip.getY(), transparentWhite, strip.getY() + 0.6f * strip.getHeight());
    g.fillRect (strip);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRect (strip, 1.0f);
}

// One line at the top left of the plot: the hovered cut, or what lies under the
// mouse, or the editing notice, which wins over both.
void SpectrumDisplay::drawHintBox (juce::Graphics& g, const QZLookAndFeel* look, const CurveParams& curve) const
{
    const auto& p = plotArea;
    const size_t n = shownInputDb.size();
    juce::String hint;

    // Handles 8 and 9 are the low and high cut handles, as in getHandlePosition.
    if (hoverIndex == 8 || hoverIndex == 9)
    {
        const bool low = hoverIndex == 8;
        const float hz = low ? curve.lowcut : curve.highcut;
        // A cut at or beyond its off limit reads as "off" rather than as a frequency.
        const bool off = low ? hz <= lowCutOffHz : hz >= highCutOffHz;
        hint << (low ? "Low cut " : "High cut ") << (off ? juce::String ("off") : frequencyToText (hz))
             << "   (drag to set, double-click: off)";
    }
    else if (hoverIndex == -1 && mouseInside && p.contains (lastMouse) && n > 0)
    {
        // The column under the mouse is its pixel offset into the plot, clamped to the last
        // column. A cursor line is drawn along with the readout.
        const auto k = std::min ((size_t) (lastMouse.x - p.getX()), n - 1);
        g.setColour (Palette::brightText.withAlpha (0.25f));
        verticalLineAt (g, lastMouse.x, p.getY(), p.getBottom());

        const float hz = columnHz[k];
        hint << frequencyToText (hz) << "   " << noteName (hz)
             << "   in " << juce::String (shownInputDb[k], 1)
             << " dB   reduced " << juce::String (shownReductionDb[k], 1) << " dB   (double-click: add band)";
    }

    // While messageTime is still counting down, the message replaces any hover text.
    if (messageTime > 0.0f && message.isNotEmpty())
        hint = message;

    if (hint.isEmpty())
        return;

    g.setFont (uiFontFor (look, 13.0f));
    // The box is 20 px wider than the text; the text starts 10 px inside the box's left edge.
    const float tw = textWidth (g, hint) + 20.0f;
    const juce::Rectangle<float> box (p.getX() + 8.0f, p.getY() + 8.0f, tw, 22.0f);
    g.setColour (Palette::displayBackground.withAlpha ((juce::uint8) 224));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setColour (Palette::text);
    g.drawText (hint, juce::Rectangle<float> (p.getX() + 18.0f, p.getY() + 8.0f, std::max (0.0f, tw - 20.0f), 22.0f),
                juce::Justification::centredLeft, ellipses);
}

void SpectrumDisplay::drawEmptyCurveHint (juce::Graphics& g, const QZLookAndFeel* look) const
{
    const auto& p = plotArea;
    const juce::String hint ("Double-click to add a sensitivity band");
    g.setFont (uiFontFor (look, 14.0f));
    const float tw = textWidth (g, hint) + 28.0f;
    // Centred horizontally, with its top 32 px below the plot's vertical centre.
    const juce::Rectangle<float> box (p.getX() + 0.5f * p.getWidth() - 0.5f * tw, p.getY() + 0.5f * p.getHeight() + 32.0f, tw, 28.0f);

    g.setColour (Palette::displayBackground.withAlpha ((juce::uint8) 204));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 178));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);
    g.setColour (Palette::text);
    g.drawText (hint, box, juce::Justification::centred, ellipses);
}

void SpectrumDisplay::drawStatusBox (juce::Graphics& g, const QZLookAndFeel* look) const
{
    if (statusText.isEmpty())
        return;

    const auto& p = plotArea;
    g.setFont (uiFontFor (look, 12.0f));
    const float tw = textWidth (g, statusText) + 18.0f;
    // Anchored 24 px in from the plot's right edge and 26 px up from its bottom, so the box grows
    // leftward as the text gets longer.
    const float bx = p.getRight() - tw - 24.0f;
    const float by = p.getBottom() - 26.0f;

    g.setColour (Palette::displayBackground.withAlpha ((juce::uint8) 204));
    g.fillRoundedRectangle (bx, by, tw, 20.0f, 3.0f);
    // The dot turns to the accent colour while the smoothed count of reducing bins is above 0.5.
    g.setColour (smoothedReducingCount > 0.5f ? Palette::accent : Palette::dimText);
    g.fillEllipse (bx + 6.5f, by + 7.5f, 5.0f, 5.0f);
    g.setColour (Palette::dimText);
    g.drawText (statusText, juce::Rectangle<float> (bx + 16.0f, by, std::max (0.0f, tw - 16.0f), 20.0f),
                juce::Justification::centredLeft, ellipses);
}

void SpectrumDisplay::drawNoDataMessage (juce::Graphics& g, const QZLookAndFeel* look) const
{
    const auto& p = plotArea;
    g.setFont (uiFontFor (look, 15.0f));
    g.setColour (Palette::dimText);
    // Drawn in the lower 45% of the plot, starting at the top of that area.
    g.drawText ("Play audio through the plugin to see its spectrum",
                juce::Rectangle<float> (p.getX(), p.getY() + 0.55f * p.getHeight(), p.getWidth(), std::max (0.0f, 0.45f * p.getHeight())),
                juce::Justification::centredTop, ellipses);
}

} // namespace qz
