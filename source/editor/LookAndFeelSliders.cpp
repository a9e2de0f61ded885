/*
 * Draws QZLookAndFeel's rotary and linear sliders. drawRotarySlider sizes everything from m, half
 * the smaller side of its bounds, and paints in layers: tick dots, a dark track arc, the value
 * arc, a drop shadow, then either the embedded knob image with an engraved pointer or a vector cap
 * with a bright pointer. drawLinearSlider paints a track, a fill, a centre mark for bipolar
 * sliders and a thumb. Both read the "bipolar" property, which moves the start of the fill to the
 * centre of the range.
 */
#include "LookAndFeel.h"

namespace qz
{

namespace
{
    const juce::Colour trackColour { 0xff111316 };

    // A slider that never had the property set reads as not bipolar, because the default is false.
    bool isBipolar (juce::Slider& slider)
    {
        return slider.getProperties().getWithDefault ("bipolar", false);
    }

    // Angle 0 points straight up and grows clockwise, because screen y grows downward. This is the
    // same convention addCentredArc uses, so the dots, arcs and pointer line up. At angle pi/2 the
    // point is (cx + radius, cy).
    juce::Point<float> pointOnDial (float cx, float cy, float radius, float angle)
    {
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }

    // The pointer and the grip ridges use this: a piece of one ray from the centre, between two
    // radii.
    juce::Line<float> radialSegment (float cx, float cy, float innerRadius, float outerRadius, float angle)
    {
        return { pointOnDial (cx, cy, innerRadius, angle), pointOnDial (cx, cy, outerRadius, angle) };
    }

    void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float fromAngle, float toAngle,
                    float thickness)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Draws eleven dots at tenths of the sweep, just outside the track. The two end dots, and for
    // a bipolar slider the middle dot (i == 5), are brighter. With a sweep from -2.4 to 2.4 rad,
    // dot 5 sits at angle 0, straight up.
    void drawTickDots (juce::Graphics& g, float cx, float cy, float m, float start, float end, bool bipolar)
    {
        for (int i = 0; i <= 10; ++i)
        {
            const auto bright = i == 0 || i == 10 || (bipolar && i == 5);
            const auto p = pointOnDial (cx, cy, 0.985f * m, start + ((float) i / 10.0f) * (end - start));

            g.setColour (Palette::dimText.withAlpha ((juce::uint8) (bright ? 0xb2 : 0x4c)));
            g.fillEllipse (p.x - 1.0f, p.y - 1.0f, 2.0f, 2.0f);
        }
    }

    void drawDropShadow (juce::Graphics& g, float cx, float cy, float kr)
    {
        // The gradient's centre is slightly below the knob's centre, and it fades to transparent
        // at 1.32 kr. The ellipse spans from cy - 1.2 kr to cy + 1.4 kr, so the shadow spreads
        // more below the cap than above it.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x8c), cx, cy + 0.12f * kr,
                                                 juce::Colour (0x00000000), cx, cy + 1.32f * kr, true));
        g.fillEllipse (cx - 1.3f * kr, cy - 1.2f * kr, 2.6f * kr, 2.6f * kr);
    }

    void drawImageFace (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> face, float kr)
    {
        // Restores the opacity, the resampling quality and the clip for the caller. Opacity is
        // forced to 1 so that any opacity set earlier does not fade the cap.
        juce::Graphics::ScopedSaveState saved (g);
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        if (image.getFormat() == juce::Image::RGB)
        {
            // An opaque image is a square photo of the cap: cut it to the circle.
            juce::Path circle;
            circle.addEllipse (face);
            g.reduceClipRegion (circle);
            // Expanding by 0.04 kr pushes the photo's edge outside the circular clip, so no border
            // of the square shows at the rim.
            g.drawImage (image, face.expanded (0.04f * kr),
                         juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::centred);
        }
        else
        {
            // With no fill flag, the image is scaled to fit inside the face with its proportions
            // kept.
            g.drawImage (image, face, juce::RectanglePlacement::centred);
        }
    }

    // Used when there is no knob image. It draws a lit body and 64 ridges on the outer ring from
    // 0.86 to 0.985 kr, offset by the value angle. Then it draws a smaller inner cap, faint rings,
    // a rim highlight and a dark outline.
    void drawVectorFace (juce::Graphics& g, juce::Rectangle<float> face, float cx, float cy, float kr, float angle)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4b515a), cx, cy - kr,
                                                 juce::Colour (0xff14171b), cx, cy + kr, false));
        g.fillEllipse (face);

        // The grip ridges turn with the value, so the knob visibly rotates.
        for (int j = 0; j < 64; ++j)
        {
            g.setColour (j % 2 == 0 ? juce::Colours::black.withAlpha ((juce::uint8) 0x38)
                                    : juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
            g.drawLine (radialSegment (cx, cy, 0.86f * kr, 0.985f * kr,
                                       angle + (float) j * juce::MathConstants<float>::twoPi / 64.0f), 1.0f);
        }

        const auto cr = 0.8f * kr;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a6069), cx - 0.35f * cr, cy - 0.5f * cr,
                                                 juce::Colour (0xff23272d), cx + 0.4f * cr, cy + 0.9f * cr, true));
        g.fillEllipse (cx - cr, cy - cr, 2.0f * cr, 2.0f * cr);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x06));

        // The rings step by 0.15 from 0.25 of the cap radius and stay below its edge.
        for (float s = 0.25f; s < 1.0f; s += 0.15f)
            g.drawEllipse (cx - s * cr, cy - s * cr, 2.0f * s * cr, 2.0f * s * cr, 1.0f);

        juce::Path highlight;
        // Runs from -1.9 to 1.9 rad around angle 0, so the highlight lies along the top of the
        // cap.
        highlight.addCentredArc (cx, cy, cr - 0.5f, cr - 0.5f, 0.0f, -1.9f, 1.9f, true);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x24));
        g.strokePath (highlight, juce::PathStrokeType (1.0f));

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.drawEllipse (face, 1.0f);
    }
}

void QZLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                      float sliderPosProportional, float rotaryStartAngle,
                                      float rotaryEndAngle, juce::Slider& slider)
{
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;
    // Every radius is a fraction of m, which is half the smaller side less a 2 px margin. For an
    // 80 x 100 slider, m = 38.
    const auto m = (float) juce::jmin (width, height) / 2.0f - 2.0f;
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto bipolar = isBipolar (slider);

    drawTickDots (g, cx, cy, m, rotaryStartAngle, rotaryEndAngle, bipolar);

    const auto ra = 0.86f * m;
    // The track's thickness scales with m but never drops below 2 px. At m = 38 it is 2.09.
    const auto t = juce::jmax (0.055f * m, 2.0f);
    g.setColour (trackColour);
    strokeArc (g, cx, cy, ra, rotaryStartAngle, rotaryEndAngle, t);

    // A bipolar value arc grows from the middle of the sweep, so it can run to either side.
    const auto origin = bipolar ? (rotaryStartAngle + rotaryEndAngle) / 2.0f : rotaryStartAngle;

    // The arc is skipped within 0.01 rad of the origin, so a value at its origin shows no dot.
    // Sorting the ends into from and to keeps the arc clockwise for values on either side.
    if (std::abs (angle - origin) > 0.01f)
    {
        const auto from = juce::jmin (angle, origin);
        const auto to = juce::jmax (angle, origin);
        g.setColour (Palette::brightText.withAlpha ((juce::uint8) 0x1f));
        // A wide faint stroke under a narrow bright one gives the value arc a glow.
        strokeArc (g, cx, cy, ra, from, to, 3.0f * t);
        g.setColour (Palette::brightText.withAlpha ((juce::uint8) 0xeb));
        strokeArc (g, cx, cy, ra, from, to, t);
    }

    // At 0.7 m the cap sits inside the track, which is at 0.86 m.
    const auto kr = 0.7f * m;
    const juce::Rectangle<float> face (cx - kr, cy - kr, 2.0f * kr, 2.0f * kr);

    drawDropShadow (g, cx, cy, kr);

    const auto pointer = radialSegment (cx, cy, 0.32f * kr, 0.74f * kr, angle);
    // The pointer's width follows m but is at least 1.6 px.
    const auto p = juce::jmax (0.055f * m, 1.6f);

    if (knobImage.isValid())
    {
        drawImageFace (g, knobImage, face, kr);

        // A dark pointer with a light edge below it, as if engraved in the cap.
        const auto drop = juce::jmax (0.45f * p, 0.8f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
        g.drawLine ({ pointer.getStart().translated (0.0f, drop), pointer.getEnd().translated (0.0f, drop) }, p);
        g.setColour (juce::Colour (0xff101215));
        g.drawLine (pointer, 1.15f * p);
    }
    else
    {
        drawVectorFace (g, face, cx, cy, kr, angle);

        g.setColour (Palette::brightText.withAlpha ((juce::uint8) 0x2e));
        g.drawLine (pointer, 2.6f * p);
        g.setColour (Palette::brightText);
        g.drawLine (pointer, p);
    }
}

// The min and max positions and the style are ignored, so this always draws a horizontal slider.
void QZLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                      float sliderPos, float, float, juce::Slider::SliderStyle,
                                      juce::Slider& slider)
{
    const auto left = (float) x;
    const auto w = (float) width;
    const auto cy = (float) y + (float) height * 0.5f;
    const auto bipolar = isBipolar (slider);

    g.setColour (trackColour);
    g.fillRoundedRectangle (left, cy - 2.0f, w, 4.0f, 2.0f);

    // The fill spans from the origin to the thumb in either direction. With x = 0, w = 200, a
    // bipolar slider and sliderPos = 60, it fills 60 to 100.
    const auto origin = bipolar ? left + w * 0.5f : left;
    g.setColour (Palette::brightText.withAlpha ((juce::uint8) 0xbf));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (juce::jmin (sliderPos, origin), cy - 1.0f,
                                                            juce::jmax (sliderPos, origin), cy + 1.0f));

    if (bipolar)
    {
        g.setColour (Palette::dimText.withAlpha ((juce::uint8) 0x99));
        g.fillRect (left + w * 0.5f - 0.5f, cy - 6.0f, 1.0f, 12.0f);
    }

    // The thumb is at most 18 px tall and 10 px wide, centred on sliderPos.
    const auto th = juce::jmin ((float) height, 18.0f);
    const auto top = cy - th / 2.0f;
    const auto tx = sliderPos - 5.0f;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc9ced5), tx, top,
                                             juce::Colour (0xff6b717a), tx, top + th, false));
    g.fillRoundedRectangle (tx, top, 10.0f, th, 2.0f);

    g.setColour (juce::Colour (0xff1a1d21));
    // The groove runs from tx + 4.25 to tx + 5.75, so it is centred on sliderPos.
    g.fillRect (tx + 4.25f, top + 3.0f, 1.5f, th - 6.0f);
}

} // namespace qz
