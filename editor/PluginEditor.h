#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/EditorContent.h"
#include "editor/EditorLnf.h"

class PluginProcessor;

// The plug-in window: resizable at a fixed aspect ratio, remembering its size
// in the processor's parameter tree, with undo and redo keys.
class PluginEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int defaultWidth = 640;
    static constexpr int defaultHeight = 280;
    static constexpr int minWidth = 320;
    static constexpr int minHeight = 140;
    static constexpr int maxWidth = 1280;
    static constexpr int maxHeight = 560;

    // The look-and-feel all open editors share. It makes itself the framework
    // default, with the embedded typeface, while any editor holds it.
    class SharedLnf
    {
    public:
        SharedLnf();
        ~SharedLnf();

        EditorLnf lnf;
    };

    explicit PluginEditor(PluginProcessor& processor);
    ~PluginEditor() override;

    EditorContent& getContent() { return content; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    juce::UndoManager* undoManager;
    // Acquired before the content is built and released after it is gone, so
    // every child only ever sees this look-and-feel.
    juce::SharedResourcePointer<SharedLnf> sharedLnf;
    EditorContent content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginEditor)
};
