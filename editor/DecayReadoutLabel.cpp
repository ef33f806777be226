/*
 * Shows the processor's decay time beside a fixed caption by polling: each timer tick calls
 * update, which formats the reading and repaints only when the text changes. The constructor fills
 * the text once before the first tick, and the destructor stops the timer.
 */
#include "editor/DecayReadoutLabel.h"

#include "editor/Palette.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr float fontShare = 0.8f;
// Our typeface runs wider than the layout was drawn for; squeeze a little
// before cutting the text short.
constexpr float narrowestTextScale = 0.75f;
const juce::String infinityText{"Infinity"};
} // namespace

DecayReadoutLabel::DecayReadoutLabel(PluginProcessor& p) : processor(p)
{
    update();
    startTimer(pollIntervalMs);
}

DecayReadoutLabel::~DecayReadoutLabel()
{
    stopTimer();
}

juce::String DecayReadoutLabel::formatDecay(double seconds)
{
    // The test is strictly greater than, so 500 s still reads "500.00 sec" while 600 s reads
    // "Infinity"; 1.234 s becomes "1.23 sec".
    if (seconds > infiniteAbove)
        return infinityText;
    return juce::String(seconds, 2) + " sec";
}

void DecayReadoutLabel::update()
{
    auto newText = formatDecay(processor.decayReadout());
    // Equal text skips the repaint, so a steady decay time costs nothing on each tick.
    if (newText != text)
    {
        text = std::move(newText);
        repaint();
    }
}

void DecayReadoutLabel::timerCallback()
{
    update();
}

void DecayReadoutLabel::setFontHeight(float newHeight)
{
    fontHeight = newHeight;
    repaint();
}

void DecayReadoutLabel::resized()
{
    fontHeight = fontShare * static_cast<float>(getHeight());
}

void DecayReadoutLabel::paint(juce::Graphics& g)
{
    // The caption takes the left half and the value the right; with an odd width, the right half
    // gets the extra pixel.
    const auto half = getWidth() / 2;

    g.setColour(Palette::midGrey);
    g.setFont(juce::Font(fontHeight));
    g.drawFittedText("reverb time:", juce::Rectangle<int>(0, 0, half, getHeight()),
                     juce::Justification::centredLeft, 1, narrowestTextScale);

    g.setColour(text == infinityText ? Palette::blue : Palette::grey);
    g.setFont(juce::Font(fontHeight, juce::Font::bold));
    g.drawFittedText(text, juce::Rectangle<int>(half, 0, getWidth() - half, getHeight()),
                     juce::Justification::centredLeft, 1, narrowestTextScale);
}
