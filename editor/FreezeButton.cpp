/*
 * Draws the freeze switch as a framed caption whose colour follows the on state and keyboard
 * focus. pressedChanged records the press, and paint shrinks the frame about its centre while the
 * button is held.
 */
#include "editor/FreezeButton.h"

#include "editor/Palette.h"

namespace
{
constexpr float captionShare = 0.8f;
constexpr float pressedScale = 0.95f;
constexpr float narrowestTextScale = 0.75f;
const juce::String caption{"FREEZE"};
} // namespace

FreezeButton::FreezeButton(juce::RangedAudioParameter& p, juce::UndoManager* undoManager)
    : SwitchButton(p, undoManager)
{
    showValue();
}

juce::Colour FreezeButton::getCaptionColour() const
{
    if (getIsOn())
        return Palette::blue;
    // While the button is off, focus brightens its grey so the control that Tab reached stands
    // out.
    return hasKeyboardFocus(true) ? Palette::midGrey.brighter(0.25f) : Palette::midGrey;
}

void FreezeButton::paint(juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    if (pressed)
        area = area.withSizeKeepingCentre(area.getWidth() * pressedScale,
                                          area.getHeight() * pressedScale);
    const auto colour = getCaptionColour();
    // A frame around the caption, filled faintly while on, as a lit key.
    const auto frame = area.reduced(1.0f);
    if (getIsOn())
    {
        g.setColour(colour.withAlpha(0.2f));
        g.fillRoundedRectangle(frame, 3.0f);
    }
    g.setColour(colour);
    g.drawRoundedRectangle(frame, 3.0f, 1.0f);
    // The caption height works out to 0.64 of the area, so an 18-pixel-high button draws text
    // about 11.5 pixels tall.
    g.setFont(juce::Font(captionShare * 0.8f * area.getHeight(), juce::Font::bold));
    g.drawFittedText(caption, frame.toNearestInt(), juce::Justification::centred, 1,
                     narrowestTextScale);
}

void FreezeButton::pressedChanged(bool isPressed)
{
    pressed = isPressed;
}
