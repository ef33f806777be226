#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The value read-out of a Dial or Box. It shows the parameter's formatted
// value and hosts the inline editor used to type an exact value.
class ValueTextBox : public juce::Label
{
public:
    // The characters with which the next inline edit starts: the key that
    // opened it, so that key is not lost.
    juce::String pendingText;

    // At most this many characters, all from allowedCharacters, can be typed.
    static constexpr int maxInputLength = 5;
    static inline const juce::String allowedCharacters{"-0123456789."};

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown(juce::TextEditor* editor) override;
};
