#pragma once

#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/Box.h"
#include "editor/Dial.h"
#include "editor/GainIndicator.h"
#include "editor/LowCutButton.h"
#include "editor/PresetSelector.h"
#include "editor/RT60Label.h"

class PluginProcessor;

// Everything inside the window. The layout is drawn for 640 x 280 and scaled
// to whatever size the window has, so the whole interface grows with it.
class EditorContent : public juce::Component
{
public:
    static constexpr int designWidth = 640;
    static constexpr int designHeight = 280;
    static inline const juce::String donationUrl{"https://lumasil.audio/donate"};

    EditorContent(juce::AudioProcessorValueTreeState& parameterState,
                  juce::UndoManager& undoManager, PluginProcessor& processor);
    ~EditorContent() override;

    PresetSelector& getPresetSelector() { return presetSelector; }

    // The dial or box bound to a parameter, or nullptr.
    ParameterControl* findControl(const juce::String& parameterID) const;

    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    struct Placement
    {
        juce::Component* child;
        juce::Rectangle<int> design;
    };

    GainIndicator inputIndicator;
    GainIndicator outputIndicator;
    float labelFontHeight = 14.0f;
    RT60Label rt60Label;
    LowCutButton lowCutButton;

    Dial lowCutDial;
    Dial feedbackDial;
    Dial inGainDial;
    Dial modRateDial;
    Dial dampingDial;
    Dial earlyShapeDial;
    Dial mixDial;
    Dial preDelayDial;
    Dial sizeDial;
    Dial highMidFrequencyDial;
    Dial highCutDial;
    Dial modAmountDial;

    Box highMidGainBox;
    Box inLevelBox;
    Box outLevelBox;
    Box bassMultBox;
    Box highMidQBox;

    Dial crossoverDial;

    juce::Label versionLabel;
    juce::HyperlinkButton donateLink;
    PresetSelector presetSelector;

    std::vector<Placement> layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorContent)
};
