#pragma once

#include "editor/ParameterControl.h"

// A rotary control: the parameter name above, an arc with a pointer, and the
// value below.
class Dial : public ParameterControl
{
public:
    using TextBox = ValueTextBox;

    // Arc geometry in radians, clockwise from 12 o'clock: 300 degrees of
    // travel from 210 degrees round to 150 degrees.
    static constexpr float startAngle = 3.6651917f;
    static constexpr float sweepAngle = 5.2359877f;
    static constexpr float endAngle = 8.901179f;

    Dial(juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Dial)
};
