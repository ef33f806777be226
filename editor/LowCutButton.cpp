/*
 * Draws the low-cut switch as an icon path loaded from embedded SVG data and scaled to fill the
 * component, with a caption over its left half. resized stores the area and refits the icon. A
 * press shrinks the icon about the area's centre and a release refits it, so each press scales
 * from the fitted path instead of building on the last one.
 */
#include "editor/LowCutButton.h"

#include <BinaryData.h>

#include "editor/Palette.h"

namespace
{
constexpr float pressedScale = 0.95f;
constexpr float captionShare = 0.8f;
// Our typeface runs wider than the layout was drawn for; squeeze a little
// before cutting the caption short.
constexpr float narrowestTextScale = 0.75f;
const juce::String caption{"ADC>DAC"};

juce::Path loadIcon()
{
    const auto drawing =
        juce::Drawable::createFromImageData(BinaryData::highpass_svg, BinaryData::highpass_svgSize);
    // If decoding fails, the path stays empty; fitIcon then leaves it alone and paint fills
    // nothing.
    return drawing != nullptr ? drawing->getOutlineAsPath() : juce::Path{};
}
} // namespace

LowCutButton::LowCutButton(juce::RangedAudioParameter& p, juce::UndoManager* undoManager)
    : SwitchButton(p, undoManager), icon(loadIcon())
{
    setColour(onColourId, Palette::blue);
    setColour(offColourId, Palette::midGrey);
    setColour(offFocusedColourId, Palette::midGrey.brighter(0.25f));
    showValue();
}

juce::Colour LowCutButton::getIconColour() const
{
    if (getIsOn())
        return findColour(onColourId);
    return findColour(hasKeyboardFocus(true) ? offFocusedColourId : offColourId);
}

void LowCutButton::fitIcon()
{
    const auto bounds = icon.getBounds();
    // An empty target area or an empty outline gives no usable scale, so in either case the path
    // is left as it is.
    if (iconArea.getWidth() <= 0.0f || iconArea.getHeight() <= 0.0f || bounds.getWidth() <= 0.0f ||
        bounds.getHeight() <= 0.0f)
        return;
    icon.applyTransform(icon.getTransformToScaleToFit(iconArea, true));
}

void LowCutButton::resized()
{
    iconArea = getLocalBounds().toFloat();
    fontHeight = captionShare * static_cast<float>(getHeight());
    fitIcon();
}

void LowCutButton::paint(juce::Graphics& g)
{
    g.setColour(getIconColour());
    g.fillPath(icon);
    g.setColour(Palette::midGrey);
    g.setFont(juce::Font(fontHeight, juce::Font::bold));
    g.drawFittedText(caption, juce::Rectangle<int>(0, 0, getWidth() / 2, getHeight()),
                     juce::Justification::centredLeft, 1, narrowestTextScale);
}

void LowCutButton::pressedChanged(bool isPressed)
{
    if (isPressed)
        icon.applyTransform(juce::AffineTransform::scale(
            pressedScale, pressedScale, iconArea.getCentreX(), iconArea.getCentreY()));
    else
        fitIcon();
}
