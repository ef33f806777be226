#include "editor/Dial.h"

namespace
{
constexpr int maxNameLength = 11;
constexpr float trackGap = 0.2f;
// Beyond this angle the gap narrows linearly to nothing at the end angle.
constexpr float gapNarrowingStart = 8.7011795f;
constexpr float gapNarrowingSpan = 0.4f;
} // namespace

Dial::Dial(juce::RangedAudioParameter& p, juce::UndoManager* undoManager)
    : ParameterControl(p, undoManager, maxNameLength)
{
}

void Dial::resized()
{
    rebuildFocusOutline();

    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const auto nameHeight = juce::jmin(h, 0.25f * h);
    const auto valueHeight = juce::jmin(h - nameHeight, 0.25f * h);

    nameLabel.setBounds(juce::Rectangle<float>(0.0f, 0.0f, w, nameHeight).toNearestInt());
    textBox.setBounds(juce::Rectangle<float>(0.0f, h - valueHeight, w, valueHeight).toNearestInt());
    nameLabel.setFont(juce::Font(0.7f * static_cast<float>(nameLabel.getHeight())));
    textBox.setFont(juce::Font(0.7f * static_cast<float>(textBox.getHeight())));

    // One pixel beyond the space between the labels, so the arc uses it fully.
    dialBounds = {-1.0f, nameHeight + 1.0f, juce::jmax(0.0f, w + 2.0f),
                  juce::jmax(0.0f, (h - nameHeight - valueHeight) + 2.0f)};
}

void Dial::paint(juce::Graphics& g)
{
    const auto radius = juce::jmin(dialBounds.getWidth(), dialBounds.getHeight()) / 2.0f;
    const auto lineWidth = 0.1f * radius;
    const auto centre = dialBounds.getCentre();
    const auto arcRadius = 0.9f * radius;
    const auto angle = startAngle + normalisedValue * sweepAngle;
    const juce::PathStrokeType stroke(lineWidth, juce::PathStrokeType::mitered,
                                      juce::PathStrokeType::butt);

    // The gap between value and track closes towards the end of the travel, so
    // the pointer can reach the end without the track jumping out from under it.
    const auto gap = angle + trackGap < gapNarrowingStart
                         ? trackGap
                         : (endAngle - angle) / gapNarrowingSpan * trackGap;
    juce::Path track;
    track.addCentredArc(centre.x, centre.y, arcRadius, arcRadius, 0.0f,
                        juce::jlimit(startAngle, endAngle, angle + gap), endAngle, true);
    g.setColour(findColour(1));
    g.strokePath(track, stroke);

    juce::Path value;
    value.addCentredArc(centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, angle, true);
    g.setColour(findColour(0));
    g.strokePath(value, stroke);

    const auto pointerWidth = 1.5f * lineWidth;
    const auto pointerLength = radius + 0.3f * lineWidth;
    const auto pointerBottom = centre.y + pointerWidth / 2.0f;
    juce::Path pointer;
    pointer.addRoundedRectangle(centre.x - pointerWidth / 2.0f, pointerBottom - pointerLength,
                                pointerWidth, pointerLength, pointerWidth / 2.0f);
    pointer.applyTransform(juce::AffineTransform::rotation(angle, centre.x, centre.y));
    g.setColour(findColour(2));
    g.fillPath(pointer);

    drawFocusOutline(g);
}
