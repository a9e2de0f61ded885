/*
 * Checks the plug-in's look-and-feel by rendering it into images and sampling pixel colours or
 * brightness at computed points. render paints each picture on the palette background, saves it as
 * a PNG in QZ_TEST_OUTPUT_DIR for a person to inspect, and returns it. onDial and brightnessAt
 * turn a centre, radius and angle into the pixel to sample. Fixtures derived from LookAndFeelTest
 * add renderers for buttons, rotary sliders and linear sliders. Other tests cover the spectrum
 * colour map, the font rule and font heights, tooltip size and drawing, and the black-to-alpha
 * logo conversion.
 */
#include "LookAndFeel.h"
#include "Resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

using qz::Palette;
using qz::QZLookAndFeel;

constexpr float pi = juce::MathConstants<float>::pi;
// The knob's rotary range: seven-thirty clockwise to four-thirty.
constexpr float startAngle = 1.25f * pi;
// The sweep is 1.5π, 270 degrees, and position 0.5 lands on 2π, straight up.
constexpr float endAngle = 2.75f * pi;

// Renders onto the editor background and keeps a PNG for a person to look at.
juce::Image render (const char* name, int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        g.fillAll (Palette::background);
        draw (g);
    }

    // The directory is created if missing so that the first run can write its pictures.
    const juce::File dir (QZ_TEST_OUTPUT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (juce::String (name) + ".png");
    // JUCE's FileOutputStream appends to an existing file, so the old PNG is deleted first to keep
    // it from being a previous image followed by the new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}

float brightnessAt (const juce::Image& image, juce::Point<float> p)
{
    // Pixel x covers the span from x to x+1, so subtracting half a pixel before rounding picks the
    // pixel a point falls in. For example, 19.5 becomes 19.0 and gives pixel 19.
    return image.getPixelAt (juce::roundToInt (p.x - 0.5f), juce::roundToInt (p.y - 0.5f)).getPerceivedBrightness();
}

juce::Point<float> onDial (float cx, float cy, float radius, float angle)
{
    // Angle zero points up, and the angle grows clockwise because screen y grows downward. For
    // example, π/2 gives (cx + radius, cy).
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

class LookAndFeelTest : public testing::Test
{
protected:
    QZLookAndFeel lookAndFeel;
};

// ---- colour map ------------------------------------------------------------

TEST (SpectrumColours, StopsAndClampedEnds)
{
    struct Case { float position; juce::uint32 argb; };
    // Positions below 0 clamp to the first stop, and positions above 1 clamp to the last. NaN also
    // gives the last stop.
    const Case cases[] {
        { -1.0f, 0xffe8243c }, { 0.0f, 0xffe8243c }, { 0.17f, 0xffff6a14 }, { 0.33f, 0xffffd21f },
        { 0.49f, 0xff2fe36f }, { 0.63f, 0xff14d6ee }, { 0.79f, 0xff2f6bff }, { 1.0f, 0xffa846ff },
        { 2.0f, 0xffa846ff }, { std::nanf (""), 0xffa846ff },
    };

    for (const auto& c : cases)
        EXPECT_EQ (qz::spectrumColourAt (c.position).getARGB(), c.argb) << c.position;
}

TEST (SpectrumColours, BlendBetweenNeighbouringStops)
{
    // Half-way between the first two stops, and a quarter of the way from the
    // green stop to the cyan one.
    struct Case { float position; int r, g, b; };
    // 0.085 is midway between stops 0 and 0.17. 0.525 is a quarter of the way from 0.49 to 0.63,
    // since 0.035 is a quarter of 0.14. The integer division truncates, which the tolerance of 1
    // covers.
    const Case cases[] {
        { 0.085f, (0xe8 + 0xff) / 2, (0x24 + 0x6a) / 2, (0x3c + 0x14) / 2 },
        { 0.525f, 0x2f + (0x14 - 0x2f) / 4, 0xe3 + (0xd6 - 0xe3) / 4, 0x6f + (0xee - 0x6f) / 4 },
    };

    for (const auto& c : cases)
    {
        const auto colour = qz::spectrumColourAt (c.position);
        EXPECT_NEAR (colour.getRed(), c.r, 1) << c.position;
        EXPECT_NEAR (colour.getGreen(), c.g, 1) << c.position;
        EXPECT_NEAR (colour.getBlue(), c.b, 1) << c.position;
        EXPECT_EQ (colour.getAlpha(), 255);
    }
}

TEST (SpectrumColours, GradientCarriesEveryStopAtTheAlpha)
{
    struct Case { float alpha; juce::uint8 expected; };
    // Alpha is clamped to 0–1 and then scaled. For example, 0.5 × 255 = 127.5 rounds to 128, -0.5
    // gives 0 and 1.5 gives 255.
    for (const auto& c : { Case { 0.0f, 0 }, Case { -0.5f, 0 }, Case { 0.5f, 128 }, Case { 1.5f, 255 } })
    {
        // The gradient is horizontal, from x 10 to x 410 at y 7, as point1 and point2 show.
        const auto gradient = qz::makeSpectrumGradient (10.0f, 410.0f, 7.0f, c.alpha);

        EXPECT_FALSE (gradient.isRadial);
        EXPECT_EQ (gradient.point1, juce::Point<float> (10.0f, 7.0f));
        EXPECT_EQ (gradient.point2, juce::Point<float> (410.0f, 7.0f));
        ASSERT_EQ (gradient.getNumColours(), (int) qz::spectrumColourStops.size());

        for (int i = 0; i < gradient.getNumColours(); ++i)
        {
            const auto& [position, colour] = qz::spectrumColourStops[(size_t) i];
            EXPECT_NEAR (gradient.getColourPosition (i), position, 1.0e-6) << i;
            EXPECT_EQ (gradient.getColour (i), colour.withAlpha (c.expected)) << "alpha " << c.alpha << ", stop " << i;
        }
    }
}

// ---- fonts -----------------------------------------------------------------

// The typeface this build carries (font.ttf, else font.otf), or none.
juce::Typeface::Ptr embeddedTypeface()
{
    // The TTF resource is tried before the OTF one, and getNamedResource fills size only when it
    // finds the resource.
    for (const auto* name : { "font_ttf", "font_otf" })
    {
        int size = 0;
        if (auto* data = getNamedResource (name, size))
            return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }

    return nullptr;
}

// The rule: the typeface the build carries; without one the design's system
// typeface, where the system has it; else JUCE's default sans-serif. Whichever
// it picks draws text: a typeface asked for by a name the system lacks would
// come back empty and draw nothing.
TEST_F (LookAndFeelTest, EveryFontFollowsTheTypefaceRule)
{
    const auto embedded = embeddedTypeface();
    // The design typeface is used only when it appears in the system's list of names. A font asked
    // for by a name the system lacks would draw nothing.
    const auto systemHasDesignTypeface = juce::Font::findAllTypefaceNames().contains ("Bahnschrift");
    const auto expectedName = embedded != nullptr  ? embedded->getName()
                            : systemHasDesignTypeface ? juce::String ("Bahnschrift")
                                                      : juce::Font::getDefaultSansSerifFontName();
    SCOPED_TRACE ("expected " + expectedName);

    const auto font = lookAndFeel.getUiFont (15.0f, juce::Font::bold);
    EXPECT_EQ (font.getTypefaceName(), expectedName);
    EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);
    // With no embedded typeface the bold style flag is kept, and an embedded typeface drops it.
    EXPECT_EQ (font.isBold(), embedded == nullptr) << "an embedded typeface carries its own style";
    EXPECT_EQ (qz::uiFontFor (&lookAndFeel, 12.0f).getTypefaceName(), expectedName);

    const auto image = render ("ui_font", 120, 24, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("Depth 42", 0, 0, 120, 24, juce::Justification::centred);
    });

    // Counting pixels brighter than 0.5 on the dark background shows whether glyphs were actually
    // drawn.
    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lit += image.getPixelAt (x, y).getPerceivedBrightness() > 0.5f ? 1 : 0;
    EXPECT_GT (lit, 40) << "the text is drawn";
    EXPECT_GT (font.getStringWidthFloat ("Depth 42"), 30.0f);
}

TEST_F (LookAndFeelTest, FontHeightsOfLabelsMenusBoxesAndButtons)
{
    struct Case { const char* what; int height; float expected; };
    // Label text is 0.8 of the component height, and combo box and button text is 0.52 of it. Both
    // are capped at 15: 10 → 8, 20 → 10.4, 30 → 24 → 15 and 32 → 16.64 → 15.
    const Case cases[] {
        { "label", 10, 8.0f }, { "label", 30, 15.0f },
        { "combo", 20, 10.4f }, { "combo", 32, 15.0f },
        { "button", 20, 10.4f }, { "button", 40, 15.0f },
    };

    for (const auto& c : cases)
    {
        const juce::String what (c.what);
        float height = 0.0f;

        if (what == "label")
        {
            juce::Label label;
            label.setSize (100, c.height);
            height = lookAndFeel.getLabelFont (label).getHeight();
        }
        else if (what == "combo")
        {
            juce::ComboBox box;
            box.setSize (100, c.height);
            height = lookAndFeel.getComboBoxFont (box).getHeight();
        }
        else
        {
            juce::TextButton button;
            button.setSize (100, c.height);
            height = lookAndFeel.getTextButtonFont (button, c.height).getHeight();
        }

        EXPECT_NEAR (height, c.expected, 1.0e-4f) << c.what << " " << c.height;
    }

    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 15.0f);
}

TEST_F (LookAndFeelTest, ComboBoxTextSitsInItsOwnLabel)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setBounds (0, 0, 120, 20);

    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // The box's text label is inset to 90 x 18 inside 120 x 20. By the label rule it gets 0.8 × 18
    // = 14.4.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (8, 1, 90, 18));
    // The shown text follows the label rule, not the box's font.
    EXPECT_NEAR (lookAndFeel.getLabelFont (*label).getHeight(), 14.4f, 1.0e-4f);

    box.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, FindsItselfThroughParents)
{
    juce::Component parent, child;
    parent.addChildComponent (child);

    // With no look-and-feel set on the child or its parent, the search finds none of this class,
    // even though JUCE's default still applies.
    EXPECT_EQ (qz::findQZLookAndFeel (child), nullptr);

    parent.setLookAndFeel (&lookAndFeel);
    EXPECT_EQ (qz::findQZLookAndFeel (child), &lookAndFeel);

    parent.setLookAndFeel (nullptr);
}

TEST (UiFontFor, WithoutLookAndFeelIsJucesDefaultAtTheHeight)
{
    // With no look-and-feel the style flags are dropped, so asking for bold and italic gives
    // neither.
    const auto font = qz::uiFontFor (nullptr, 12.0f, juce::Font::bold | juce::Font::italic);

    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    EXPECT_FALSE (font.isBold());
    EXPECT_FALSE (font.isItalic());
}

// ---- tooltips --------------------------------------------------------------

TEST_F (LookAndFeelTest, TooltipBoundsGrowWithTheText)
{
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    const juce::Point<int> mouse (100, 200);
    const auto widthOf = [this] (const juce::String& s) { return juce::roundToInt (lookAndFeel.getUiFont (14.0f).getStringWidthFloat (s)); };

    // The box sits 14 right and 18 below the mouse. Even empty text gives 22 of horizontal padding
    // and one 17-pixel line plus 12, which is 29 in all.
    EXPECT_EQ (lookAndFeel.getTooltipBounds ({}, mouse, screen), juce::Rectangle<int> (114, 218, 22, 29));

    const juce::String shortTip ("Double-click to type a value");
    EXPECT_EQ (lookAndFeel.getTooltipBounds (shortTip, mouse, screen),
               juce::Rectangle<int> (114, 218, widthOf (shortTip) + 22, 29));

    const auto longTip = juce::String::repeatedString ("How strongly resonances are pulled down. ", 4);
    const auto longWidth = widthOf (longTip);
    ASSERT_GT (longWidth, 636) << "three lines or more";
    // The width is capped at 340, leaving 318 for text, and the height is lines × 17 + 12. For
    // example, a text width of 700 gives (721 / 318) + 1 = 3 lines and a height of 63. Requiring
    // more than 636 guarantees three lines or more.
    EXPECT_EQ (lookAndFeel.getTooltipBounds (longTip, mouse, screen),
               juce::Rectangle<int> (114, 218, 340, ((longWidth + 21) / 318 + 1) * 17 + 12));

    // Near the corner of the screen it moves back inside.
    const auto cornered = lookAndFeel.getTooltipBounds (longTip, { 1900, 1070 }, screen);
    EXPECT_TRUE (screen.contains (cornered));
    EXPECT_EQ (cornered.getWidth(), 340);
}

TEST_F (LookAndFeelTest, TooltipDrawsBoxOutlineAndText)
{
    const auto image = render ("tooltip", 260, 29, [this] (juce::Graphics& g)
    {
        lookAndFeel.drawTooltip (g, "Double-click to type a value", 260, 29);
    });

    // Row 2 in the middle of the box shows only the translucent body blended over the background.
    EXPECT_EQ (image.getPixelAt (130, 2), Palette::background.overlaidWith (juce::Colour (0xf01b1e23)))
        << "the translucent body";
    // The edge pixel at x 0 is brighter than x 3 just inside it, which shows the outline.
    EXPECT_GT (image.getPixelAt (0, 14).getPerceivedBrightness(), image.getPixelAt (3, 14).getPerceivedBrightness())
        << "the outline";

    float brightest = 0.0f;
    for (int x = 10; x < 250; ++x)
        brightest = juce::jmax (brightest, image.getPixelAt (x, 14).getPerceivedBrightness());
    EXPECT_GT (brightest, 0.7f) << "the text";
}

// ---- logo conversion -------------------------------------------------------

TEST (BlackToAlpha, LightOnBlackBecomesLightOnTransparency)
{
    // Unlike the result, the source image has no alpha channel.
    juce::Image source (juce::Image::RGB, 3, 1, true);
    source.setPixelAt (0, 0, juce::Colours::black);
    source.setPixelAt (1, 0, juce::Colour ((juce::uint8) 128, (juce::uint8) 64, (juce::uint8) 0));
    source.setPixelAt (2, 0, juce::Colours::white);

    const auto result = QZLookAndFeel::blackToAlpha (source);

    ASSERT_EQ (result.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (result.getPixelAt (0, 0).getAlpha(), 0);
    const auto orange = result.getPixelAt (1, 0);
    // Here alpha matches the largest channel, 128, and the colour is scaled by 255/128: 128
    // becomes 255 and 64 becomes about 127.
    EXPECT_EQ (orange.getAlpha(), 128);
    // Stored premultiplied, so the colour comes back within rounding.
    EXPECT_NEAR (orange.getRed(), 255, 2);
    EXPECT_NEAR (orange.getGreen(), 127, 2);
    EXPECT_EQ (orange.getBlue(), 0);
    EXPECT_EQ (result.getPixelAt (2, 0), juce::Colours::white);
}

// ---- buttons ---------------------------------------------------------------

struct ButtonPicture
{
    juce::Image image;
    // The leftmost column where the text changes any pixel, or -1 when no pixel differs.
    int firstTextColumn;
};

class ButtonDrawingTest : public LookAndFeelTest
{
protected:
    juce::Image renderButton (const char* name, const juce::String& text, bool led, bool on)
    {
        juce::TextButton button (text);
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, 120, 32);
        // The "led" property chooses the LED style, and the toggle state switches it on, without
        // sending change messages.
        button.getProperties().set ("led", led);
        button.setToggleState (on, juce::dontSendNotification);

        auto image = render (name, 120, 32, [&] (juce::Graphics& g) { button.paintEntireComponent (g, false); });
        // The look-and-feel is detached again so that it is not left set on the button when the
        // button goes.
        button.setLookAndFeel (nullptr);
        return image;
    }

    // The text is where the button differs from the same button without text.
    ButtonPicture renderWithText (const char* name, bool led, bool on)
    {
        const auto withText = renderButton (name, "Bypass", led, on);
        // The blank render is saved under the same file name on every call, so only the last one
        // stays on disk.
        const auto blank = renderButton ("button_blank", {}, led, on);

        // The outer loop runs over columns, so the first difference found is in the leftmost text
        // column.
        for (int x = 0; x < 120; ++x)
            for (int y = 0; y < 32; ++y)
                if (withText.getPixelAt (x, y) != blank.getPixelAt (x, y))
                    return { withText, x };

        return { withText, -1 };
    }
};

TEST_F (ButtonDrawingTest, LedButtonShowsItsStateInTheLed)
{
    const auto on = renderWithText ("button_led_on", true, true);
    const auto off = renderWithText ("button_led_off", true, false);

    // The LED sits at pixel (13, 16). It takes the accent colour when on and a fixed dark colour
    // when off.
    EXPECT_EQ (on.image.getPixelAt (13, 16), Palette::accent);
    EXPECT_EQ (off.image.getPixelAt (13, 16), juce::Colour (0xff3d424a));
    EXPECT_EQ (on.image.getPixelAt (60, 4), Palette::control) << "a switched-on LED button keeps its body";

    for (const auto* picture : { &on, &off })
    {
        // The first text column falls in 22–29, after the LED and well left of centre.
        EXPECT_GE (picture->firstTextColumn, 22) << "text after the LED margin";
        EXPECT_LT (picture->firstTextColumn, 30) << "text left-aligned";
    }
}

TEST_F (ButtonDrawingTest, PlainButtonLightsItsBodyAndCentresItsText)
{
    const auto on = renderWithText ("button_plain_on", false, true);
    const auto off = renderWithText ("button_plain_off", false, false);

    // Without an LED the same pixel shows the body, which turns a lighter colour when the button
    // is on.
    EXPECT_EQ (on.image.getPixelAt (13, 16), juce::Colour (0xff353b44));
    EXPECT_EQ (off.image.getPixelAt (13, 16), Palette::control);
    EXPECT_GT (on.firstTextColumn, 30) << "centred text";
}

// ---- rotary slider ---------------------------------------------------------

class RotaryDrawingTest : public LookAndFeelTest
{
protected:
    static constexpr int size = 115;
    static constexpr float centre = size / 2.0f;
    // This inset radius is 55.5 for 115 px. The same rule gives 18 for the 40 px knob.
    static constexpr float m = size / 2.0f - 2.0f;
    static constexpr float trackRadius = 0.86f * m;
    // This is about 20.6 px from the centre, on the pointer line.
    static constexpr float pointerRadius = 0.53f * 0.7f * m; // half-way along the pointer

    juce::Image renderKnob (const juce::String& name, float position, bool bipolar)
    {
        juce::Slider slider;
        slider.getProperties().set ("bipolar", bipolar);
        return render (name.toRawUTF8(), size, size, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawRotarySlider (g, 0, 0, size, size, position, startAngle, endAngle, slider);
        });
    }

    // The mapping is linear: position 0 gives startAngle, 1 gives endAngle, and 0.5 gives straight
    // up.
    static float angleAt (float position) { return startAngle + position * (endAngle - startAngle); }

    static float brightnessOnDial (const juce::Image& image, float radius, float angle)
    {
        return brightnessAt (image, onDial (centre, centre, radius, angle));
    }
};

TEST_F (RotaryDrawingTest, PointerFollowsTheValueAngle)
{
    for (const auto position : { 0.0f, 0.5f, 1.0f })
    {
        const auto image = renderKnob ("knob_at_" + juce::String (position, 1), position, false);
        const auto a = angleAt (position);

        EXPECT_GT (brightnessOnDial (image, pointerRadius, a), 0.85f) << position;
        for (const auto away : { 0.5f * pi, pi, 1.5f * pi })
            EXPECT_LT (brightnessOnDial (image, pointerRadius, a + away), 0.45f) << position << " at +" << away;
    }
}

TEST_F (RotaryDrawingTest, UnipolarArcRunsFromTheStart)
{
    const auto atMinimum = renderKnob ("knob_unipolar_min", 0.0f, false);
    const auto justAbove = renderKnob ("knob_unipolar_step", 0.02f, false);
    const auto atMaximum = renderKnob ("knob_unipolar_max", 1.0f, false);
    // This angle sits just past the start of the arc, so it is lit as soon as the value rises
    // above the minimum.
    const auto arcStart = angleAt (0.005f);

    EXPECT_LT (brightnessOnDial (atMinimum, trackRadius, angleAt (0.5f)), 0.2f);
    EXPECT_LT (brightnessOnDial (atMinimum, trackRadius, arcStart), 0.2f) << "no arc at the minimum";
    EXPECT_GT (brightnessOnDial (justAbove, trackRadius, arcStart), 0.7f) << "an arc one step above it";
    for (const auto position : { 0.1f, 0.5f, 0.9f })
        EXPECT_GT (brightnessOnDial (atMaximum, trackRadius, angleAt (position)), 0.7f) << position;
}

TEST_F (RotaryDrawingTest, BipolarArcRunsFromTheCentre)
{
    const auto atCentre = renderKnob ("knob_bipolar_centre", 0.5f, true);
    const auto below = renderKnob ("knob_bipolar_low", 0.25f, true);
    const auto above = renderKnob ("knob_bipolar_high", 0.9f, true);

    for (const auto position : { 0.3f, 0.48f, 0.52f, 0.7f })
        EXPECT_LT (brightnessOnDial (atCentre, trackRadius, angleAt (position)), 0.2f) << "no arc at the centre";

    EXPECT_GT (brightnessOnDial (below, trackRadius, angleAt (0.4f)), 0.7f);
    // At 0.25 the arc runs only between 0.25 and the centre, so 0.4 is lit while 0.15 and 0.6 stay
    // dark.
    EXPECT_LT (brightnessOnDial (below, trackRadius, angleAt (0.15f)), 0.2f);
    EXPECT_LT (brightnessOnDial (below, trackRadius, angleAt (0.6f)), 0.2f);

    EXPECT_GT (brightnessOnDial (above, trackRadius, angleAt (0.7f)), 0.7f);
    EXPECT_LT (brightnessOnDial (above, trackRadius, angleAt (0.4f)), 0.2f);
    EXPECT_LT (brightnessOnDial (above, trackRadius, angleAt (0.97f)), 0.2f);
}

TEST_F (RotaryDrawingTest, BipolarLightsTheMiddleTick)
{
    const auto bipolar = renderKnob ("knob_ticks_bipolar", 0.5f, true);
    const auto unipolar = renderKnob ("knob_ticks_unipolar", 0.0f, false);
    const auto tickRadius = 0.985f * m;

    for (const auto* image : { &bipolar, &unipolar })
    {
        EXPECT_GT (brightnessOnDial (*image, tickRadius, startAngle), 0.38f) << "end ticks are bright";
        EXPECT_GT (brightnessOnDial (*image, tickRadius, endAngle), 0.38f);
        // The end ticks must be brighter than 0.38 and the inner ticks darker than 0.32. The gap
        // between the two bounds keeps them distinct.
        EXPECT_LT (brightnessOnDial (*image, tickRadius, angleAt (0.3f)), 0.32f) << "inner ticks are dim";
    }

    EXPECT_GT (brightnessOnDial (bipolar, tickRadius, angleAt (0.5f)), 0.38f);
    // The middle tick is lit only on a bipolar knob, and on a unipolar knob it stays as dim as the
    // other inner ticks.
    EXPECT_LT (brightnessOnDial (unipolar, tickRadius, angleAt (0.5f)), 0.32f);
}

TEST_F (RotaryDrawingTest, SmallKnobKeepsItsStrokesVisible)
{
    // At 40 px the proportional thicknesses would vanish; the floors hold them.
    juce::Slider slider;
    const auto image = render ("knob_small", 40, 40, [&] (juce::Graphics& g)
    {
        lookAndFeel.drawRotarySlider (g, 0, 0, 40, 40, 1.0f, startAngle, endAngle, slider);
    });

    const auto smallM = 18.0f;
    // These are the same radius fractions as the large knob, applied to m = 18 for a 40 px knob.
    EXPECT_GT (brightnessAt (image, onDial (20.0f, 20.0f, 0.86f * smallM, angleAt (0.5f))), 0.6f) << "value arc";
    EXPECT_GT (brightnessAt (image, onDial (20.0f, 20.0f, 0.53f * 0.7f * smallM, endAngle)), 0.6f) << "pointer";
}

// ---- linear slider ---------------------------------------------------------

class LinearDrawingTest : public LookAndFeelTest
{
protected:
    juce::Image renderLinear (const char* name, int height, float sliderPos, bool bipolar)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.getProperties().set ("bipolar", bipolar);
        return render (name, 200, height, [&] (juce::Graphics& g)
        {
            // The slider track runs from 0 to 200 across the 200 px image, so sliderPos is also
            // the pixel x.
            lookAndFeel.drawLinearSlider (g, 0, 0, 200, height, sliderPos, 0.0f, 200.0f,
                                          juce::Slider::LinearHorizontal, slider);
        });
    }

    static bool isBright (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getPerceivedBrightness() > 0.6f; }
};

TEST_F (LinearDrawingTest, ThumbSitsAtTheValueWithItsHeightCapped)
{
    struct Case { const char* name; int height; int thumbTop, thumbBottom; };
    // At 30 px the thumb spans y 6–24, 18 px, while at 10 px it fills the whole height.
    for (const auto& c : { Case { "linear_30px", 30, 6, 24 }, Case { "linear_10px", 10, 0, 10 } })
    {
        const auto image = renderLinear (c.name, c.height, 140.5f, false);
        // Column 138 is about 3 px left of the thumb centre at 140.5, on the thumb body beside the
        // grip.
        const auto body = juce::roundToInt (140.5f - 3.0f);

        EXPECT_GT (image.getPixelAt (body, c.thumbTop + 1).getPerceivedBrightness(), 0.6f) << c.name;
        EXPECT_GT (image.getPixelAt (body, c.thumbBottom - 2).getPerceivedBrightness(), 0.3f) << c.name;
        if (c.thumbTop > 0)
        {
            EXPECT_LT (image.getPixelAt (body, c.thumbTop - 2).getPerceivedBrightness(), 0.2f) << c.name;
        }
        // Column 130, a few pixels above the middle, lies left of the thumb and above the track,
        // so it must be dark.
        EXPECT_LT (image.getPixelAt (130, c.height / 2 - 3).getPerceivedBrightness(), 0.2f) << c.name << ": left of the thumb";

        // The dark grip runs down the thumb's middle, 3 px in from either end.
        EXPECT_LT (image.getPixelAt (140, c.thumbTop + 3).getPerceivedBrightness(), 0.15f) << c.name;
        EXPECT_LT (image.getPixelAt (140, c.thumbBottom - 4).getPerceivedBrightness(), 0.15f) << c.name;
        EXPECT_GT (image.getPixelAt (140, c.thumbTop + 1).getPerceivedBrightness(), 0.3f) << c.name;
    }
}

TEST_F (LinearDrawingTest, ValueBarStartsAtTheLeftOrTheCentre)
{
    const auto unipolar = renderLinear ("linear_unipolar", 30, 150.0f, false);
    const auto bipolar = renderLinear ("linear_bipolar", 30, 150.0f, true);
    const auto bipolarCentre = renderLinear ("linear_bipolar_centre", 30, 100.0f, true);

    EXPECT_TRUE (isBright (unipolar, 50, 15));
    EXPECT_TRUE (isBright (unipolar, 125, 15));
    EXPECT_FALSE (isBright (unipolar, 175, 15));

    // The bipolar bar starts at the centre, x 100, so x 50 on the left stays dark while x 125 is
    // lit.
    EXPECT_FALSE (isBright (bipolar, 50, 15));
    EXPECT_TRUE (isBright (bipolar, 125, 15));

    // At the centre value there is no bar on either side of x 100.
    EXPECT_FALSE (isBright (bipolarCentre, 90, 15)) << "no bar at the centre";
    EXPECT_FALSE (isBright (bipolarCentre, 110, 15));

    // The centre tick stands above the track only on a bipolar slider.
    EXPECT_GT (bipolar.getPixelAt (99, 10).getPerceivedBrightness(),
               unipolar.getPixelAt (99, 10).getPerceivedBrightness() + 0.1f);
}

} // namespace
