#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/DecayReadoutLabel.h"
#include "editor/GainIndicator.h"
#include "editor/ParameterControl.h"
#include "editor/PresetSelector.h"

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

    // The control of a parameter (EditorContent.cpp lists them), or nullptr.
    juce::Component* controlOf(std::size_t parameterIndex) const;

    GainIndicator inputIndicator;
    GainIndicator outputIndicator;
    float labelFontHeight = 14.0f;
    DecayReadoutLabel decayReadout;
    // One control per parameter shown, made from the table in EditorContent.cpp.
    std::vector<std::unique_ptr<juce::Component>> controls;

    juce::Label versionLabel;
    juce::HyperlinkButton donateLink;
    PresetSelector presetSelector;

    std::vector<Placement> layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorContent)
};
