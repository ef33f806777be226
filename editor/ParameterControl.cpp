#include "editor/ParameterControl.h"

#include "editor/EditorLabels.h"
#include "editor/Palette.h"
#include "editor/ParameterUndo.h"

namespace
{
// A drag of 100 pixels covers the whole range; shift makes it ten times finer.
constexpr float dragSensitivity = 0.01f;
constexpr float fineDragFactor = 0.1f;
constexpr float focusMarkLength = 5.0f;
constexpr float focusMarkInset = 0.75f;
constexpr float focusMarkThickness = 1.5f;

bool opensTextEntry(juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void setUpLabel(juce::Label& label)
{
    label.setColour(juce::Label::textColourId, Palette::grey);
    label.setJustificationType(juce::Justification::centred);
    // The control itself takes every mouse event.
    label.setInterceptsMouseClicks(false, false);
}
} // namespace

ParameterControl::ParameterControl(juce::RangedAudioParameter& p, juce::UndoManager* undoManager,
                                   int maxNameLength)
    : parameter(p), attachment(
                        p, [this](float v) { valueChanged(v); }, nullptr),
      undoManager(undoManager)
{
    setUpLabel(textBox);
    textBox.setColour(juce::Label::textWhenEditingColourId, Palette::grey);
    textBox.setColour(juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite);

    setColour(0, Palette::blue);
    setColour(1, Palette::babyYellow);
    setColour(2, Palette::midGrey);
    setColour(3, Palette::grey);
    setWantsKeyboardFocus(true);

    setUpLabel(nameLabel);
    nameLabel.setText(
        editorLabel(parameter.paramID, parameter.getName(1024)).substring(0, maxNameLength),
        juce::dontSendNotification);

    textBox.onTextChange = [this] { textEdited(); };

    addAndMakeVisible(nameLabel);
    addAndMakeVisible(textBox);

    attachment.sendInitialUpdate();
}

ParameterControl::~ParameterControl() = default;

void ParameterControl::valueChanged(float newValue)
{
    normalisedValue = parameter.convertTo0to1(newValue);
    showCurrentValue();
    repaint();
}

void ParameterControl::showCurrentValue()
{
    textBox.setText(parameter.getCurrentValueAsText(), juce::dontSendNotification);
}

void ParameterControl::textEdited()
{
    const auto typed = parameter.getValueForText(textBox.getText());
    setAsCompleteGesture(parameter.convertFrom0to1(typed));
    // Whatever was typed, the box goes back to the formatted value.
    showCurrentValue();
}

void ParameterControl::mouseDown(const juce::MouseEvent& e)
{
    attachment.beginGesture();
    gestureStart = parameter.getValue();
    e.source.enableUnboundedMouseMovement(true);
    lastMousePosition = e.position;
    mouseDownScreenPosition = localPointToGlobal(e.position);
}

void ParameterControl::mouseDrag(const juce::MouseEvent& e)
{
    auto delta = (lastMousePosition.y - e.position.y) * dragSensitivity;
    if (e.mods.isShiftDown())
        delta *= fineDragFactor;

    // The position is kept here rather than re-read from the parameter, so
    // movements too small to reach the next step add up instead of being lost,
    // and clamping means a reversal at either end acts at once.
    const auto position = juce::jlimit(0.0f, 1.0f, normalisedValue + delta);
    attachment.setValueAsPartOfGesture(parameter.convertFrom0to1(position));
    // The value callback has just moved the position to the snapped value;
    // keeping that would let every step's rounding add up and make the drag
    // run ahead of the mouse.
    normalisedValue = position;
    showCurrentValue();
    lastMousePosition = e.position;
}

void ParameterControl::mouseUp(const juce::MouseEvent& e)
{
    attachment.endGesture();
    ParameterUndo::recordGesture(undoManager, parameter, gestureStart);
    e.source.enableUnboundedMouseMovement(false);
    // The pointer was hidden during the drag; it reappears where it went down.
    auto source = e.source;
    source.setScreenPosition(mouseDownScreenPosition);
}

void ParameterControl::mouseDoubleClick(const juce::MouseEvent&)
{
    normalisedValue = parameter.getDefaultValue();
    setAsCompleteGesture(parameter.convertFrom0to1(normalisedValue));
    showCurrentValue();
}

bool ParameterControl::keyPressed(const juce::KeyPress& key)
{
    if (opensTextEntry(key.getTextCharacter()))
    {
        textBox.pendingText = juce::String::charToString(key.getTextCharacter());
        textBox.showEditor();
        return true;
    }

    const auto isUp = key.getKeyCode() == juce::KeyPress::upKey;
    if (isUp || key.getKeyCode() == juce::KeyPress::downKey)
    {
        const auto step = keySteps[key.getModifiers().isShiftDown() ? 1 : 0];
        const auto current = parameter.convertFrom0to1(normalisedValue);
        // Not clamped here: the attachment normalises, which limits to the range.
        setAsCompleteGesture(isUp ? current + step : current - step);
        return true;
    }

    return false;
}

void ParameterControl::setAsCompleteGesture(float newValue)
{
    const float before = parameter.getValue();
    attachment.setValueAsCompleteGesture(newValue);
    ParameterUndo::recordGesture(undoManager, parameter, before);
}

void ParameterControl::focusGained(FocusChangeType)
{
    repaint();
}

void ParameterControl::focusLost(FocusChangeType)
{
    repaint();
}

void ParameterControl::rebuildFocusOutline()
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const auto l = focusMarkInset;
    const auto t = focusMarkInset;
    const auto r = w > 2.0f * focusMarkInset ? w - focusMarkInset : focusMarkInset;
    const auto b = h > 2.0f * focusMarkInset ? h - focusMarkInset : focusMarkInset;
    const auto m = focusMarkLength;

    focusOutline.clear();
    focusOutline.startNewSubPath(l, t + m);
    focusOutline.lineTo(l, t);
    focusOutline.lineTo(l + m, t);

    focusOutline.startNewSubPath(r - m, t);
    focusOutline.lineTo(r, t);
    focusOutline.lineTo(r, t + m);

    focusOutline.startNewSubPath(r, b - m);
    focusOutline.lineTo(r, b);
    focusOutline.lineTo(r - m, b);

    focusOutline.startNewSubPath(l + m, b);
    focusOutline.lineTo(l, b);
    focusOutline.lineTo(l, b - m);
}

void ParameterControl::drawFocusOutline(juce::Graphics& g) const
{
    if (hasKeyboardFocus(true))
        g.strokePath(focusOutline, juce::PathStrokeType(focusMarkThickness));
}
