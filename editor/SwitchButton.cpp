/*
 * Turns a click or an unmodified Return into a toggle: toggle sends the opposite of the cached
 * state through the attachment as one complete gesture, then passes the prior value to
 * ParameterUndo, while the attachment's callback keeps isOn in step and repaints.
 */
#include "editor/SwitchButton.h"

#include "editor/ParameterUndo.h"

SwitchButton::SwitchButton(juce::RangedAudioParameter& p, juce::UndoManager* um)
    : parameter(p), attachment(
                        p,
                        [this](float value)
                        {
                            // Any nonzero value counts as on, so a value of 0.5 shows on and the
                            // next toggle sends 0.
                            isOn = value != 0.0f;
                            repaint();
                        },
                        nullptr),
      undoManager(um)
{
    setWantsKeyboardFocus(true);
}

void SwitchButton::toggle()
{
    // Read before the change, so the undo record keeps the value to return to.
    const float before = parameter.getValue();
    attachment.setValueAsCompleteGesture(isOn ? 0.0f : 1.0f);
    ParameterUndo::recordGesture(undoManager, parameter, before);
}

void SwitchButton::mouseDown(const juce::MouseEvent&)
{
    toggle();
    pressedChanged(true);
    repaint();
}

void SwitchButton::mouseUp(const juce::MouseEvent&)
{
    pressedChanged(false);
    repaint();
}

bool SwitchButton::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Return with any modifier falls through to false, leaving the key to other handlers.
    if (key.getKeyCode() == juce::KeyPress::returnKey && !mods.isShiftDown() &&
        !mods.isCtrlDown() && !mods.isAltDown() && !mods.isCommandDown())
    {
        toggle();
        return true;
    }
    return false;
}

void SwitchButton::focusGained(FocusChangeType)
{
    repaint();
}

void SwitchButton::focusLost(FocusChangeType)
{
    repaint();
}
