/*
 * A round level light repainted fifteen times a second from a LevelSmoother's current value. The
 * timer runs from construction to destruction, and colourForLevel maps the value into dark,
 * green-to-yellow and yellow-to-red bands.
 */
#include "editor/GainIndicator.h"

#include "processor/LevelSmoother.h"

GainIndicator::GainIndicator(PluginProcessor& p, const LevelSmoother& l, bool input)
    : processor(p), level(l), isInput(input)
{
    juce::ignoreUnused(processor);
    startTimerHz(refreshRateHz);
}

GainIndicator::~GainIndicator()
{
    stopTimer();
}

juce::Colour GainIndicator::colourForLevel(float v)
{
    if (v < silenceLevel)
        return juce::Colours::darkgrey;
    if (v < yellowLevel)
        return juce::Colours::green.interpolatedWith(juce::Colours::yellow, v / yellowLevel);
    if (v < 1.0f)
        return juce::Colours::yellow.interpolatedWith(juce::Colours::red,
                                                      (v - yellowLevel) / yellowToRedSpan);
    return juce::Colours::red;
}

void GainIndicator::timerCallback()
{
    repaint();
}

void GainIndicator::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // The inset follows the width only, so a non-square light keeps the same margin on every side.
    const auto inset = 0.1f * w;

    g.setColour(colourForLevel(level.getCurrentValue()));
    g.fillEllipse(inset, inset, w - 2.0f * inset, h - 2.0f * inset);
}
