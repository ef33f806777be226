#include "editor/ParameterUndo.h"

namespace
{
// Undoing or redoing is itself a gesture, so hosts record it like one made with the mouse.
class ParameterChange : public juce::UndoableAction
{
public:
    ParameterChange(juce::RangedAudioParameter& p, float from, float to)
        : parameter(p), before(from), after(to)
    {
    }

    // The first perform comes when the gesture is recorded, with the value already in place.
    bool perform() override { return apply(after); }
    bool undo() override { return apply(before); }

private:
    bool apply(float normalised)
    {
        if (parameter.getValue() != normalised)
        {
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost(normalised);
            parameter.endChangeGesture();
        }
        return true;
    }

    juce::RangedAudioParameter& parameter;
    const float before;
    const float after;
};
} // namespace

namespace ParameterUndo
{
void recordGesture(juce::UndoManager* undoManager, juce::RangedAudioParameter& parameter,
                   float normalisedBefore)
{
    const float now = parameter.getValue();
    if (undoManager == nullptr || now == normalisedBefore)
        return;
    undoManager->beginNewTransaction();
    undoManager->perform(new ParameterChange(parameter, normalisedBefore, now));
}
} // namespace ParameterUndo
