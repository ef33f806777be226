#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ValueTextBox.h"

// What Dial and Box have in common: a name above, a value below, and the same
// gestures (vertical drag, double-click to default, arrow keys, typed values),
// every one of which goes through a parameter attachment so that hosts see
// proper gestures, and becomes one undo step.
class ParameterControl : public juce::Component
{
public:
    ~ParameterControl() override;

    // Step of the arrow keys with shift, in parameter units (without shift: 1).
    void setFineKeyStep(float step) { keySteps[1] = step; }
    float getKeyStep(bool fine) const { return keySteps[fine ? 1 : 0]; }

    juce::RangedAudioParameter& getParameter() const { return parameter; }
    const juce::Label& getNameLabel() const { return nameLabel; }
    ValueTextBox& getTextBox() { return textBox; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

protected:
    ParameterControl(juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager,
                     int maxNameLength);

    // Corner marks shown while the control holds the keyboard focus.
    void rebuildFocusOutline();
    void drawFocusOutline(juce::Graphics& g) const;

    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    float normalisedValue = 0.0f;
    std::array<float, 2> keySteps{1.0f, 0.1f};
    juce::Point<float> lastMousePosition;
    juce::Rectangle<float> dialBounds;
    juce::Path focusOutline;
    juce::Label nameLabel;
    ValueTextBox textBox;

private:
    void valueChanged(float newValue);
    void showCurrentValue();
    void textEdited();
    void setAsCompleteGesture(float newValue);

    juce::UndoManager* undoManager;
    float gestureStart = 0.0f;
    juce::Point<float> mouseDownScreenPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterControl)
};
