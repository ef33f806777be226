#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Undo steps for the editor's own gestures. The parameter tree keeps no history (it would record
// every value the host automates); instead each gesture that changed a parameter becomes one
// transaction holding the values before and after it. Message thread only.
namespace ParameterUndo
{
// Records the change from `normalisedBefore` to the parameter's present value, if any.
void recordGesture(juce::UndoManager* undoManager, juce::RangedAudioParameter& parameter,
                   float normalisedBefore);
} // namespace ParameterUndo
