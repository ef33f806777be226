#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// An on/off parameter as a button: toggled by a click or by Return while focused, each toggle one
// undoable gesture. The looks derive from it and draw the state (getIsOn, hasKeyboardFocus) and
// the pressed look while the mouse is down.
class SwitchButton : public juce::Component
{
public:
    SwitchButton(juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager);

    bool getIsOn() const { return isOn; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

protected:
    // Pressed while the mouse is down on it; a look may draw itself pushed in.
    virtual void pressedChanged(bool isPressed) = 0;
    // Call once the look is constructed: the parameter's value now.
    void showValue() { attachment.sendInitialUpdate(); }

private:
    void toggle();

    bool isOn = false;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    juce::UndoManager* undoManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SwitchButton)
};
