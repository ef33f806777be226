#include "editor/Box.h"

namespace
{
constexpr int maxNameLength = 10;
constexpr float valueShare = 0.99f;
} // namespace

Box::Box(juce::RangedAudioParameter& p, juce::UndoManager* undoManager)
    : ParameterControl(p, undoManager, maxNameLength)
{
}

void Box::resized()
{
    rebuildFocusOutline();

    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const auto nameHeight = juce::jmin(h, 0.5f * h);
    const auto rest = h - nameHeight;
    const auto valueHeight = valueShare * rest;

    nameLabel.setBounds(juce::Rectangle<float>(0.0f, 0.0f, w, nameHeight).toNearestInt());
    textBox.setBounds(
        juce::Rectangle<float>(0.0f, nameHeight + (rest - valueHeight) / 2.0f, w, valueHeight)
            .toNearestInt());
    nameLabel.setFont(juce::Font(0.9f * 0.5f * h));
    textBox.setFont(juce::Font(valueShare * valueHeight));
}

void Box::paint(juce::Graphics& g)
{
    // Boxes sit on the black background with no graphic of their own, so the
    // focus marks take the pointer colour; the context's default black would
    // leave them invisible.
    g.setColour(findColour(2));
    drawFocusOutline(g);
}
