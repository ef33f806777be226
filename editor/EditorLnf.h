#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look-and-feel: the framework's version-4 look with our own
// corner resizer. The embedded typeface is installed by PluginEditor::SharedLnf.
class EditorLnf : public juce::LookAndFeel_V4
{
public:
    void drawCornerResizer(juce::Graphics& g, int w, int h, bool isMouseOver,
                           bool isMouseDragging) override;
};
