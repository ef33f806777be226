/*
 * Shows the reverb time read from the processor, polling it on a timer and repainting only when
 * the formatted text changes. resized sets the font height from the label's height, and
 * setFontHeight can override it until the next resize. paint splits the width in half, with a
 * fixed caption on the left and the value on the right.
 */
#include "editor/RT60Label.h"

#include "editor/MyColours.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr float fontShare = 0.8f;
// Our typeface runs wider than the layout was drawn for; squeeze a little
// before cutting the text short.
constexpr float narrowestTextScale = 0.75f;
const juce::String infinityText{"Infinity"};
} // namespace

RT60Label::RT60Label(PluginProcessor& p) : processor(p)
{
    update();
    startTimer(pollIntervalMs);
}

RT60Label::~RT60Label()
{
    stopTimer();
}

juce::String RT60Label::formatDecay(double seconds)
{
    // Decays above infiniteAbove read as the infinity text; anything else shows two decimals, so
    // 2.47 becomes "2.47 sec".
    if (seconds > infiniteAbove)
        return infinityText;
    return juce::String(seconds, 2) + " sec";
}

void RT60Label::update()
{
    auto newText = formatDecay(processor.decayReadout());
    if (newText != text)
    {
        text = std::move(newText);
        repaint();
    }
}

void RT60Label::timerCallback()
{
    update();
}

void RT60Label::setFontHeight(float newHeight)
{
    fontHeight = newHeight;
    repaint();
}

void RT60Label::resized()
{
    // A 20-pixel-high label gets 16-pixel text.
    fontHeight = fontShare * static_cast<float>(getHeight());
}

void RT60Label::paint(juce::Graphics& g)
{
    const auto half = getWidth() / 2;

    g.setColour(MyColours::midGrey);
    g.setFont(juce::Font(fontHeight));
    g.drawFittedText("reverb time:", juce::Rectangle<int>(0, 0, half, getHeight()),
                     juce::Justification::centredLeft, 1, narrowestTextScale);

    // The colour is chosen by comparing the text, so blue marks exactly the infinite case.
    g.setColour(text == infinityText ? MyColours::blue : MyColours::grey);
    g.setFont(juce::Font(fontHeight, juce::Font::bold));
    g.drawFittedText(text, juce::Rectangle<int>(half, 0, getWidth() - half, getHeight()),
                     juce::Justification::centredLeft, 1, narrowestTextScale);
}
