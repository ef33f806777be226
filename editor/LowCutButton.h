#pragma once

#include "editor/SwitchButton.h"

// The low-cut switch: a high-pass icon with the caption "ADC>DAC". One parameter drives both the
// patch's input low cut and the converter colour, so the button shows both.
class LowCutButton : public SwitchButton
{
public:
    // Component colour slots.
    enum ColourIds
    {
        onColourId = 0,
        offColourId = 1,
        offFocusedColourId = 2
    };

    LowCutButton(juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager);

    const juce::Path& getIcon() const { return icon; }
    // The colour the icon is drawn in, for the current state and focus.
    juce::Colour getIconColour() const;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void pressedChanged(bool isPressed) override;
    void fitIcon();

    float fontHeight = 14.0f;
    juce::Path icon;
    juce::Rectangle<float> iconArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LowCutButton)
};
