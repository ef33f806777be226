#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The low-cut switch: a high-pass icon with the caption "ADC>DAC", toggled by
// a click or by Return while focused. One parameter drives both the patch's
// input low cut and the converter colour, so the button shows both.
class LowCutButton : public juce::Component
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

    bool getIsOn() const { return isOn; }
    const juce::Path& getIcon() const { return icon; }
    // The colour the icon is drawn in, for the current state and focus.
    juce::Colour getIconColour() const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;

private:
    void toggle();
    void fitIcon();

    bool isOn = false;
    float fontHeight = 14.0f;
    juce::Path icon;
    juce::Rectangle<float> iconArea;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    juce::UndoManager* undoManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LowCutButton)
};
