/*
 * Shared styling for the editor. It picks the UI typeface: an embedded font resource, else a named
 * system typeface if installed, else the default. It loads optional images from named resources
 * and sets palette colours for the stock widgets. It draws buttons, combo boxes, labels and
 * tooltips with fonts from getUiFont. The free helpers build spectrum colours from
 * spectrumColourStops, and findQZLookAndFeel with uiFontFor lets components still draw when some
 * other look-and-feel is in use.
 */
#include "LookAndFeel.h"

#include "Resources.h"

namespace qz
{

namespace
{
    // The system typeface the design names, used only when the build carries no font.
    const char* const designTypefaceName = "Bahnschrift";

    bool isLed (juce::Component& component)
    {
        // Buttons without the property read as non-LED.
        return component.getProperties().getWithDefault ("led", false);
    }

    juce::Colour outlineColour (bool highlighted)
    {
        return highlighted ? Palette::outline.brighter (0.4f) : Palette::outline;
    }

    juce::Typeface::Ptr loadEmbeddedTypeface()
    {
        // A TTF resource is preferred and an OTF one tried next; neither gives null, and the
        // constructor falls back.
        int size = 0;
        auto* data = getNamedResource ("font_ttf", size);

        if (data == nullptr)
            data = getNamedResource ("font_otf", size);

        if (data == nullptr || size <= 0)
            return nullptr;

        // Data the font engine cannot read still gives a typeface, but one
        // without a name that draws nothing.
        auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        // A typeface with an empty name is rejected as null, so the constructor's fallbacks run
        // instead.
        return typeface->getName().isNotEmpty() ? typeface : nullptr;
    }
}

// The position is clamped to 0..1, then the first stop at or above it is found and the colour is
// blended linearly with the stop before it. For example, with stops at 0.0 and 0.5, a position of
// 0.25 is an even mix of the two. The stops must be in ascending order; past the last stop, the
// last colour is returned.
juce::Colour spectrumColourAt (float position)
{
    const auto p = juce::jlimit (0.0f, 1.0f, position);

    for (size_t k = 1; k < spectrumColourStops.size(); ++k)
    {
        const auto& [upperPosition, upperColour] = spectrumColourStops[k];

        if (upperPosition >= p)
        {
            const auto& [lowerPosition, lowerColour] = spectrumColourStops[k - 1];
            return lowerColour.interpolatedWith (upperColour, (p - lowerPosition) / (upperPosition - lowerPosition));
        }
    }

    return spectrumColourStops.back().second;
}

// The first and last stops become the ends of a horizontal gradient from x0 to x1, and the inner
// stops are added at their positions as fractions of that span. Alpha is clamped and applied to
// every stop.
juce::ColourGradient makeSpectrumGradient (float x0, float x1, float y, float alpha)
{
    alpha = juce::jlimit (0.0f, 1.0f, alpha);

    juce::ColourGradient gradient (spectrumColourStops.front().second.withAlpha (alpha), x0, y,
                                   spectrumColourStops.back().second.withAlpha (alpha), x1, y, false);

    for (size_t k = 1; k + 1 < spectrumColourStops.size(); ++k)
        gradient.addColour (spectrumColourStops[k].first, spectrumColourStops[k].second.withAlpha (alpha));

    return gradient;
}

QZLookAndFeel::QZLookAndFeel()
{
    // The embedded font is preferred. The design typeface is used only if the system lists it,
    // otherwise the platform default stays.
    uiTypeface = loadEmbeddedTypeface();

    if (uiTypeface != nullptr)
    {
        setDefaultSansSerifTypeface (uiTypeface);
    }
    else if (juce::Font::findAllTypefaceNames().contains (designTypefaceName))
    {
        // Asking for a typeface the system lacks gives an empty one whose metrics
        // misplace all text, so the name is used only where it exists.
        uiFontName = designTypefaceName;
        setDefaultSansSerifTypefaceName (uiFontName);
    }

    // Every image is optional: a missing resource gives an invalid image, which the drawing code
    // checks. The background tries PNG first, then JPEG.
    knobImage = loadImageResource ("knob_png", false);
    backgroundImage = loadImageResource ("background_png", false);

    if (! backgroundImage.isValid())
        backgroundImage = loadImageResource ("background_jpg", false);

    // Only the logo has black turned into transparency.
    logoImage = loadImageResource ("logo_png", true);

    setColour (juce::Label::textColourId, Palette::text);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ComboBox::backgroundColourId, Palette::control);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
    setColour (juce::ComboBox::arrowColourId, Palette::dimText);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1b1e23));
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::outline);
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::brightText);
    setColour (juce::TextButton::textColourOffId, Palette::dimText);
    setColour (juce::TextButton::textColourOnId, Palette::brightText);
    setColour (juce::TooltipWindow::textColourId, Palette::text);
    setColour (juce::TextEditor::backgroundColourId, Palette::control);
    setColour (juce::TextEditor::textColourId, Palette::brightText);
    setColour (juce::TextEditor::highlightColourId, Palette::outline);
    setColour (juce::TextEditor::outlineColourId, Palette::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent.withAlpha ((juce::uint8) 0x99));
    setColour (juce::CaretComponent::caretColourId, Palette::accent);
}

QZLookAndFeel::~QZLookAndFeel() = default;

// The embedded typeface path uses only the height; the named and default fonts also take the style
// flags.
juce::Font QZLookAndFeel::getUiFont (float height, int styleFlags) const
{
    if (uiTypeface != nullptr)
        return juce::Font (uiTypeface).withHeight (height);

    if (uiFontName.isNotEmpty())
        return juce::Font (uiFontName, height, styleFlags);

    return juce::Font (height, styleFlags);
}

juce::Image QZLookAndFeel::loadImageResource (const char* name, bool convertBlackToAlpha)
{
    int size = 0;
    auto* data = getNamedResource (name, size);

    // A missing or empty resource gives an invalid image and no error.
    if (data == nullptr || size <= 0)
        return {};

    auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);

    // Only images without an alpha channel are converted; an image that already has alpha is
    // returned as loaded.
    if (convertBlackToAlpha && image.isValid() && image.getFormat() == juce::Image::RGB)
        return blackToAlpha (image);

    return image;
}

// Each pixel's alpha becomes its brightest channel m, and the channels are scaled by 255 / m, so
// drawing the result over black gives back the source. For example, (100, 50, 0) becomes (255,
// 127, 0) at alpha 100. Pure black pixels stay fully transparent.
juce::Image QZLookAndFeel::blackToAlpha (const juce::Image& source)
{
    juce::Image result (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < source.getHeight(); ++y)
    {
        for (int x = 0; x < source.getWidth(); ++x)
        {
            const auto c = in.getPixelColour (x, y);
            const auto m = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());

            if (m == 0)
                continue;

            const auto scale = 255.0f / (float) m;
            const auto channel = [scale] (juce::uint8 v) { return (juce::uint8) juce::jmin ((float) v * scale, 255.0f); };

            out.setPixelColour (x, y, juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), m));
        }
    }

    return result;
}

void QZLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto on = button.getToggleState();
    const auto led = isLed (button);
    const auto r = button.getLocalBounds().toFloat().reduced (0.5f);

    // Toggled plain buttons get a lighter fill; LED buttons keep the normal fill and show their
    // state with the lamp.
    g.setColour (on && ! led ? juce::Colour (0xff353b44) : Palette::control);
    g.fillRoundedRectangle (r, 3.0f);
    // The outline brightens while the button is hovered or held.
    g.setColour (outlineColour (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    if (! led)
        return;

    const auto cy = r.getCentreY();

    // A soft 15-pixel glow is drawn behind the 7-pixel lamp, both centred at x 13.5.
    if (on)
    {
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x40));
        g.fillEllipse (6.0f, cy - 7.5f, 15.0f, 15.0f);
    }

    g.setColour (on ? Palette::accent : juce::Colour (0xff3d424a));
    g.fillEllipse (10.0f, cy - 3.5f, 7.0f, 7.0f);
}

juce::Font QZLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font is 52% of the button height, capped at 15: a 30 px button would get 15.6, so 15.
    return getUiFont (juce::jmin ((float) buttonHeight * 0.52f, 15.0f));
}

void QZLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto led = isLed (button);
    auto area = button.getLocalBounds();

    // LED buttons move the text 22 px right, past the lamp, which ends at x 17.
    if (led)
        area.removeFromLeft (juce::jmin (22, area.getWidth()));

    g.setFont (getTextButtonFont (button, button.getHeight()));
    // Toggled buttons use bright text, hovered ones normal text, and others dim text.
    g.setColour (button.getToggleState() ? Palette::brightText
                                         : button.isMouseOver (false) ? Palette::text : Palette::dimText);
    g.drawFittedText (button.getButtonText(), area,
                      led ? juce::Justification::centredLeft : juce::Justification::centred, 1, 0.0f);
}

juce::Font QZLookAndFeel::getPopupMenuFont()
{
    return getUiFont (15.0f);
}

void QZLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // The chevron is drawn here at fixed offsets from the right edge; the button-area arguments
    // are ignored.
    const auto r = juce::Rectangle<int> (width, height).toFloat().reduced (0.5f);

    g.setColour (Palette::control);
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (outlineColour (box.isMouseOver (true)));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    const auto midY = (float) height / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath ((float) width - 17.0f, midY - 2.0f);
    chevron.lineTo ((float) width - 13.0f, midY + 2.0f);
    chevron.lineTo ((float) width - 9.0f, midY - 2.0f);

    g.setColour (Palette::dimText);
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font QZLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return getUiFont (juce::jmin ((float) box.getHeight() * 0.52f, 15.0f));
}

void QZLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text stops 30 px from the right edge, clear of the chevron drawn from width - 17 to
    // width - 9.
    label.setBounds (8, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::Font QZLookAndFeel::getLabelFont (juce::Label& label)
{
    return getUiFont (juce::jmin ((float) label.getHeight() * 0.8f, 15.0f));
}

juce::Rectangle<int> QZLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    // One line holds about 318 px of text; the box grows a line for each more.
    const auto textWidth = juce::roundToInt (getUiFont (14.0f).getStringWidthFloat (tipText));
    // Width is the text plus 22 px of padding, capped at 340.
    const auto width = juce::jmin (textWidth + 22, 340);
    // For example, 200 px of text gives a 222-wide box of one line, 29 px tall. 700 px gives 340
    // wide and 721 / 318 + 1 = 3 lines, 63 px tall.
    const auto lines = juce::jmax (1, (textWidth + 21) / 318 + 1);

    // The box opens 14 px right of and 18 px below the pointer, and is kept inside the parent
    // area.
    return juce::Rectangle<int> (screenPos.x + 14, screenPos.y + 18, width, lines * 17 + 12)
               .constrainedWithin (parentArea);
}

void QZLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();

    g.setColour (juce::Colour (0xf01b1e23));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);

    g.setColour (Palette::text);
    g.setFont (getUiFont (14.0f));
    // Inset 10 px across and 6 px down, and fitted into at most four lines.
    g.drawFittedText (text, { 10, 6, juce::jmax (0, width - 20), juce::jmax (0, height - 12) },
                      juce::Justification::centredLeft, 4, 0.0f);
}

QZLookAndFeel* findQZLookAndFeel (const juce::Component& component)
{
    // Returns null when the component uses some other look-and-feel, which callers such as
    // uiFontFor handle.
    return dynamic_cast<QZLookAndFeel*> (&component.getLookAndFeel());
}

juce::Font uiFontFor (const QZLookAndFeel* lookAndFeel, float height, int styleFlags)
{
    if (lookAndFeel != nullptr)
        return lookAndFeel->getUiFont (height, styleFlags);

    // Without this look-and-feel, a plain font of the asked height is used and the style flags are
    // dropped.
    return juce::Font (height);
}

} // namespace qz
