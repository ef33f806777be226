#include "editor/EditorLnf.h"

#include "editor/Palette.h"

void EditorLnf::drawCornerResizer(juce::Graphics& g, int w, int h, bool isMouseOver,
                                  bool /*isMouseDragging*/)
{
    const auto width = static_cast<float>(w);
    const auto height = static_cast<float>(h);
    const auto lineWidth = 0.07f * juce::jmin(width, height);

    g.setColour(isMouseOver ? Palette::blue : Palette::blackGrey);

    // Pairs of diagonal strokes; they start one pixel past the edges so the
    // butt ends never show inside the corner.
    for (const float k : {0.0f, 0.3f, 0.6f, 0.9f})
    {
        g.drawLine(k * width, height + 1.0f, width + 1.0f, k * height, lineWidth);
        g.drawLine(k * width + lineWidth, height + 1.0f, width + 1.0f, k * height + lineWidth,
                   lineWidth);
    }
}
