#pragma once

#include <juce_core/juce_core.h>

// The editor's own short label of a parameter ("decay", "qf"); hosts list the parameters under
// longer names that stand alone. Anything that shows settings as the editor does (the renderer's
// pictures) uses these too. An identifier without a label of its own gets `fallback`.
juce::String editorLabel(const juce::String& parameterId, const juce::String& fallback);
