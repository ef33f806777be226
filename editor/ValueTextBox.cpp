#include "editor/ValueTextBox.h"

#include "editor/Palette.h"

juce::TextEditor* ValueTextBox::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    editor->setJustification(juce::Justification::centred);
    editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentWhite);
    editor->setColour(juce::CaretComponent::caretColourId, Palette::red);
    editor->setInputRestrictions(maxInputLength, allowedCharacters);
    editor->setIndents(4, 1);
    // The pointer would sit on top of the digits being typed.
    editor->onTextChange = [] { juce::Desktop::getInstance().getMainMouseSource().hideCursor(); };
    return editor;
}

void ValueTextBox::editorShown(juce::TextEditor* editor)
{
    juce::Label::editorShown(editor);

    // Start from the key that opened the editor rather than the old value;
    // clearing also empties the editor's own undo history, so undo inside the
    // editor cannot bring the old value back.
    editor->clear();
    editor->setText(pendingText, true);
}
