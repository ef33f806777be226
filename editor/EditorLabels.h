#pragma once

#include <juce_core/juce_core.h>

// The editor's own short label of a parameter ("decay", "qf"), from the parameter table; hosts
// list the parameters under longer names that stand alone. Anything that shows settings as the
// editor does (the renderer's pictures) uses these too. An identifier the table does not know
// gets `fallback`.
juce::String editorLabel(const juce::String& parameterId, const juce::String& fallback);
