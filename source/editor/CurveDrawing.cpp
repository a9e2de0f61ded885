/*
 * Paints the spectrum display's curve layers from the current curve parameters and the handle
 * state that the editing code sets: shading outside active cuts, the sensitivity curve, the
 * selected band's own bell, cut handles, band handles and a value readout. updateSensitivityCurve
 * has to run before drawSensitivityCurve, because drawing reads the per-column values it caches.
 * Cuts at or beyond their off limits are treated as off: they get no shading and are dimmed.
 */
#include "SpectrumDisplay.h"

#include "LookAndFeel.h"
#include "Parameters.h"
#include "SensitivityCurve.h"

#include <cmath>

namespace qz
{

namespace
{
// Passed to drawText so that text too long for its box ends in an ellipsis.
constexpr bool ellipses = true;

bool lowCutIsOff (const CurveParams& curve)   { return curve.lowcut <= SpectrumDisplay::lowCutOffHz; }
bool highCutIsOff (const CurveParams& curve)  { return curve.highcut >= SpectrumDisplay::highCutOffHz; }
}

// The ranges outside the cuts sink into the background.
void SpectrumDisplay::drawCutShading (juce::Graphics& g, const CurveParams& curve) const
{
    const auto& p = plotArea;
    g.setColour (Palette::displayBackground.withAlpha (0.55f));

    if (! lowCutIsOff (curve))
    {
        const float xl = frequencyToX (curve.lowcut);
        g.fillRect (p.getX(), p.getY(), xl - p.getX(), p.getHeight());
    }

    if (! highCutIsOff (curve))
    {
        // The high cut's x is limited to the plot's right edge, so the shaded width is never
        // negative.
        const float xh = std::min (frequencyToX (curve.highcut), p.getRight());
        g.fillRect (xh, p.getY(), p.getRight() - xh, p.getHeight());
    }
}

// The curve the engine applies, per column; rebuilt only when the curve or the
// columns changed.
void SpectrumDisplay::updateSensitivityCurve (const CurveParams& curve)
{
    // The cache is keyed on the curve parameters and the column count (the size of shownInputDb).
    // columnHz and columnEarWeightDb must have at least that many entries.
    const size_t n = shownInputDb.size();
    if (curveValid && ! curveParamsDiffer (curve, cachedCurveParams) && sensitivityCurve.size() == n)
        return;

    sensitivityCurve.resize (n);
    for (size_t j = 0; j < n; ++j)
        sensitivityCurve[j] = sensitivityAtDb (columnHz[j], curve, columnEarWeightDb[j]);
    cachedCurveParams = curve;
    curveValid = true;
}

void SpectrumDisplay::drawSensitivityCurve (juce::Graphics& g, const QZLookAndFeel* look, const CurveParams& curve) const
{
    const auto& p = plotArea;
    const float midY = p.getY() + 0.5f * p.getHeight();
    // There is one column per pixel, each centred half a pixel in.
    const auto columnX = [&p] (size_t j) { return p.getX() + (float) j + 0.5f; };

    const auto line = makeColumnLine (sensitivityCurve, &SpectrumDisplay::sensitivityToY);
    const auto area = makeColumnArea (sensitivityCurve, &SpectrumDisplay::sensitivityToY, midY);

    g.setColour (Palette::accent.withAlpha (0.06f));
    g.fillPath (area);
    g.setColour (Palette::accent.withAlpha (0.18f));
    g.drawHorizontalLine (juce::roundToInt (midY), p.getX(), p.getRight());

    // The bell is a Gaussian in octaves with spread 0.6/Q, and Q is floored at 0.05. For example,
    // at Q 1 a column one octave off centre shows about 0.25 of the gain. Gains under 1e-4 dB are
    // drawn flat.
    if (isBandActive (selectedBand))
    {
        // The selected band's own bell, from its sensitivity parameter, so that
        // a bypassed band shows what it would do.
        const auto s = (size_t) selectedBand;
        const float centre = curve.bandFreq[s];
        const float width = 0.6f / std::max (0.05f, curve.bandQ[s]);
        const float gain = getParameterValue (bandGainParams[s]);

        juce::Path bell;
        bell.startNewSubPath (p.getX(), midY);
        for (size_t j = 0; j < columnHz.size(); ++j)
        {
            const float octaves = std::log2 (columnHz[j] / centre);
            const float value = std::abs (gain) < 1.0e-4f ? 0.0f : gain * std::exp (-0.5f * octaves * octaves / (width * width));
            bell.lineTo (columnX (j), sensitivityToY (value));
        }
        bell.lineTo (p.getRight(), midY);
        bell.closeSubPath();

        // An on band's bell is filled at 0.18 alpha and a bypassed one at 0.08.
        g.setColour (bandColour (selectedBand).withAlpha (getBandMode (selectedBand) == 1 ? 0.18f : 0.08f));
        g.fillPath (bell);
    }

    g.setColour (Palette::accent.withAlpha (0.9f));
    g.strokePath (line, juce::PathStrokeType (1.6f));

    g.setFont (uiFontFor (look, 11.0f));
    // The labels sit on either side of the centre line: the upper box ends 6 pixels above it and
    // the lower box starts 6 pixels below.
    drawSideLabel (g, "more reduction", midY - 21.0f);
    drawSideLabel (g, "less reduction", midY + 6.0f);
}

void SpectrumDisplay::drawSideLabel (juce::Graphics& g, const juce::String& text, float y) const
{
    // The box is the text width plus 12 pixels of padding, 30 pixels in from the plot's left edge.
    const float tw = g.getCurrentFont().getStringWidthFloat (text) + 12.0f;
    const juce::Rectangle<float> box (plotArea.getX() + 30.0f, y, tw, 15.0f);
    g.setColour (Palette::displayBackground.withAlpha ((juce::uint8) 184));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 217));
    g.drawText (text, box, juce::Justification::centred, ellipses);
}

// A pill on the centre line with an arrow into the passed range, and a marker
// through the whole plot.
void SpectrumDisplay::drawCutHandles (juce::Graphics& g, const CurveParams& curve) const
{
    for (const int handle : { 8, 9 })
    {
        const auto position = getHandlePosition (handle);
        const bool active = handle == hoverIndex || handle == dragIndex;
        const bool off = handle == 8 ? lowCutIsOff (curve) : highCutIsOff (curve);

        g.setColour (Palette::accent.withAlpha (off ? 0.18f : 0.45f));
        g.drawVerticalLine (juce::roundToInt (position.x), plotArea.getY(), plotArea.getBottom());

        const juce::Rectangle<float> pill (position.x - 11.0f, position.y - 6.0f, 22.0f, 12.0f);
        g.setColour (active ? Palette::accent : Palette::displayBackground);
        g.fillRoundedRectangle (pill, 6.0f);
        // An off cut's outline is drawn at half alpha unless it is hovered or dragged.
        g.setColour (Palette::accent.withAlpha (off && ! active ? 0.5f : 1.0f));
        g.drawRoundedRectangle (pill, 6.0f, 1.4f);

        // d points the arrow right for the low cut and left for the high cut.
        const float d = handle == 8 ? 1.0f : -1.0f;
        juce::Path arrow;
        arrow.addTriangle (position.x - 3.0f * d, position.y - 3.5f,
                           position.x - 3.0f * d, position.y + 3.5f,
                           position.x + 3.5f * d, position.y);
        g.setColour (active ? Palette::displayBackground : Palette::accent);
        g.fillPath (arrow);
    }
}

// Returns how many bands are not free. Bypassed bands are drawn grey with a slash; the selected
// band gets a stronger halo and a thicker outline.
int SpectrumDisplay::drawBandHandles (juce::Graphics& g, const QZLookAndFeel* look) const
{
    int drawn = 0;
    for (int band = 0; band < 8; ++band)
    {
        const int mode = getBandMode (band);
        if (mode == 0)
            continue;
        ++drawn;

        const auto position = getHandlePosition (band);
        const bool active = band == hoverIndex || band == dragIndex;
        const bool selected = band == selectedBand;
        const auto colour = mode == 1 ? bandColour (band) : Palette::dimText;
        const juce::Rectangle<float> body (position.x - 8.0f, position.y - 8.0f, 16.0f, 16.0f);

        if (active || selected)
        {
            g.setColour (colour.withAlpha (selected ? 0.28f : 0.18f));
            g.fillEllipse (position.x - 14.0f, position.y - 14.0f, 28.0f, 28.0f);
        }
        g.setColour (active ? colour : Palette::displayBackground.withAlpha (0.92f));
        g.fillEllipse (body);
        g.setColour (colour);
        g.drawEllipse (body, selected ? 2.2f : 1.5f);

        g.setColour (active ? Palette::displayBackground : colour);
        g.setFont (uiFontFor (look, 11.0f, juce::Font::bold));
        g.drawText (juce::String (band + 1), body, juce::Justification::centred, ellipses);

        if (mode == 2)
        {
            g.setColour (Palette::dimText);
            // The slash runs from lower left to upper right across the 16-pixel body, 2 pixels in
            // from each edge.
            g.drawLine (body.getX() + 2.0f, body.getY() + 14.0f, body.getX() + 14.0f, body.getY() + 2.0f, 1.2f);
        }
    }
    return drawn;
}

// The dragged, else hovered, else selected band's values in a box over its handle.
void SpectrumDisplay::drawBandReadout (juce::Graphics& g, const QZLookAndFeel* look, const CurveParams& curve) const
{
    const auto isBand = [] (int handle) { return handle >= 0 && handle < 8; };
    // The dragged band wins over the hovered one, which wins over the selection.
    const int band = isBand (dragIndex) ? dragIndex : isBand (hoverIndex) ? hoverIndex : selectedBand;
    const int mode = getBandMode (band);
    if (mode == 0)
        return;

    const auto b = (size_t) band;
    const float gain = getParameterValue (bandGainParams[b]);
    const float hz = curve.bandFreq[b];
    juce::String text;
    // A plus sign is added only above 0.04 dB.
    text << juce::String (band + 1) << "   " << frequencyToText (hz) << "  " << noteName (hz) << "   "
         << (gain > 0.04f ? "+" : "") << juce::String (gain, 1) << " dB   Q " << juce::String (curve.bandQ[b], 2);
    if (mode == 2)
        text << "   bypassed";

    g.setFont (uiFontFor (look, 12.5f));
    const float tw = g.getCurrentFont().getStringWidthFloat (text) + 18.0f;
    const auto& p = plotArea;
    const auto position = getHandlePosition (band);

    // Above the handle unless that leaves the plot; always 4 pixels inside it.
    float top = position.y - 37.0f;
    // For example, a handle 30 pixels below the plot top would put the box at -7, above the
    // 4-pixel margin, so it moves to 16 pixels below the handle instead. Horizontally the box is
    // centred and then kept 4 pixels inside both edges.
    if (top < p.getY() + 4.0f)
        top = position.y + 16.0f;
    float left = position.x - tw / 2.0f;
    left = left < p.getX() + 4.0f ? p.getX() + 4.0f : std::min (left, p.getRight() - tw - 4.0f);

    const juce::Rectangle<float> box (left, top, tw, 22.0f);
    g.setColour (Palette::displayBackground.withAlpha (0.92f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (bandColour (band).withAlpha (0.9f));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    g.setColour (Palette::text);
    // The text is inset 9 pixels on each side, and its width never goes below zero.
    g.drawText (text, juce::Rectangle<float> (left + 9.0f, top, std::max (0.0f, tw - 18.0f), 22.0f),
                juce::Justification::centredLeft, ellipses);
}

} // namespace qz
