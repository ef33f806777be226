#pragma once

#include "editor/ParameterControl.h"

// A compact numeric control: the parameter name above and the value below,
// operated like a Dial but without the arc.
class Box : public ParameterControl
{
public:
    using TextBox = ValueTextBox;

    Box(juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Box)
};
