#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

// The decay-time read-out: "reverb time:" and the patch's current decay time (before
// the patch has produced one, the one its settings give), polled five times a second.
class DecayReadoutLabel : public juce::Label, public juce::Timer
{
public:
    static constexpr int pollIntervalMs = 200;
    // Above this many seconds the tail is shown as never ending.
    static constexpr double infiniteAbove = 500.0;

    explicit DecayReadoutLabel(PluginProcessor& processor);
    ~DecayReadoutLabel() override;

    // The text shown for a decay time in seconds.
    static juce::String formatDecay(double seconds);

    const juce::String& getDisplayedText() const { return text; }
    void setFontHeight(float newHeight);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    void update();

    float fontHeight = 14.0f;
    juce::String text{"0.0 sec"};
    PluginProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DecayReadoutLabel)
};
