#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;
class LevelSmoother;

// A level light: dark below -60 dBFS, green through yellow up to -18 dBFS,
// yellow through red up to full scale.
class GainIndicator : public juce::Component, public juce::Timer
{
public:
    static constexpr int refreshRateHz = 15;
    // Linear amplitudes of -60 dBFS and -18 dBFS.
    static constexpr float silenceLevel = 0.001f;
    static constexpr float yellowLevel = 0.1259f;
    static constexpr float yellowToRedSpan = 0.8741f;

    GainIndicator(PluginProcessor& processor, const LevelSmoother& level, bool isInput);
    ~GainIndicator() override;

    // The light's colour for a linear level.
    static juce::Colour colourForLevel(float level);

    bool showsInput() const { return isInput; }

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;

    PluginProcessor& processor;
    const LevelSmoother& level;
    const bool isInput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GainIndicator)
};
