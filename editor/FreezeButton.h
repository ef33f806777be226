#pragma once

#include "editor/SwitchButton.h"

// The freeze switch: its caption, lit while the reverb holds what it has.
class FreezeButton : public SwitchButton
{
public:
    FreezeButton(juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager);

    // The colour the caption is drawn in, for the current state and focus.
    juce::Colour getCaptionColour() const;

    void paint(juce::Graphics& g) override;

private:
    void pressedChanged(bool isPressed) override;

    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FreezeButton)
};
