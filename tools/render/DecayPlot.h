#pragma once

#include "tools/render/MeasuredResponse.h"

#include <juce_graphics/juce_graphics.h>

// The picture of one or more measured responses: level envelope of both channels with the -60 dB
// line, energy decay curves (broadband and octave bands; broadband only when comparing), a table
// of decay times beside the plug-in's read-out, and the settings used.
namespace DecayPlot
{
constexpr int width = 1200;
constexpr int height = 700;
// The dB range of both panels, from 0 down to this.
constexpr double lowestDb = -100.0;

struct Layout
{
    juce::Rectangle<int> envelope; // level over time, time from 0
    juce::Rectangle<int> curves;   // energy decay curves, same time axis
    double seconds = 1.0;          // time at the right edge of both panels
};

Layout layoutFor(const std::vector<MeasuredResponse>& responses);
juce::Image draw(const std::vector<MeasuredResponse>& responses);
// The colour of the i-th compared response, and of the i-th of n octave bands.
juce::Colour groupColour(std::size_t index);
juce::Colour bandColour(std::size_t index, std::size_t count);
} // namespace DecayPlot
