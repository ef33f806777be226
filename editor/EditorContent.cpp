#include "editor/EditorContent.h"

#include "editor/Box.h"
#include "editor/Dial.h"
#include "editor/FreezeButton.h"
#include "editor/LowCutButton.h"
#include "patch/ParameterTable.h"
#include "processor/PluginProcessor.h"

namespace
{
using P = PatchEngine::ParameterTable;

constexpr float labelDecayFontShare = 0.8f;

enum class Look
{
    dial,
    box,
    switchButton,
    freezeButton,
};

// The controls, one a parameter shown: its look, its place at the design size (empty: the
// parameter stays reachable for hosts but has no place on screen) and whether shift with the
// arrow keys steps it by whole units (the small ranges keep the finer default).
struct ControlRow
{
    P::Index parameter;
    Look look;
    juce::Rectangle<int> design;
    bool wholeKeySteps;
};

const ControlRow controlRows[] = {
    {P::mix, Look::dial, {30, 30, 80, 95}, true},
    {P::preDelay, Look::dial, {130, 30, 80, 95}, true},
    {P::decay, Look::dial, {230, 30, 80, 95}, true},
    {P::size, Look::dial, {330, 30, 80, 95}, true},
    {P::modulationRate, Look::dial, {430, 30, 80, 95}, false},
    {P::modulationDepth, Look::dial, {530, 30, 80, 95}, false},
    {P::earlyShape, Look::dial, {30, 155, 80, 95}, true},
    {P::damping, Look::dial, {130, 155, 80, 95}, true},
    {P::bassCrossover, Look::dial, {230, 155, 80, 95}, false},
    {P::highMidFrequency, Look::dial, {330, 155, 80, 95}, true},
    {P::highCutFrequency, Look::dial, {430, 155, 80, 95}, true},
    {P::lowCutFrequency, Look::dial, {530, 155, 80, 95}, true},
    {P::inputLevel, Look::box, {30, 3, 80, 25}, true},
    {P::outputLevel, Look::box, {130, 3, 80, 25}, true},
    {P::bassMultiplier, Look::box, {230, 252, 80, 25}, false},
    {P::highMidQ, Look::box, {330, 252, 39, 25}, false},
    {P::highMidGain, Look::box, {371, 252, 39, 25}, true},
    {P::lowCutSwitch, Look::switchButton, {430, 3, 142, 20}, false},
    {P::tankInputGain, Look::dial, {}, true},
    {P::width, Look::box, {222, 3, 50, 25}, true},
    {P::freeze, Look::freezeButton, {576, 4, 56, 18}, false},
};

std::unique_ptr<juce::Component>
makeControl(const ControlRow& row, juce::AudioProcessorValueTreeState& state, juce::UndoManager& um)
{
    // The host parameter of a patch parameter: both go by the patch's identifier.
    auto* parameter = state.getParameter(P::row(row.parameter).id);
    jassert(parameter != nullptr);
    if (row.look == Look::switchButton)
        return std::make_unique<LowCutButton>(*parameter, &um);
    if (row.look == Look::freezeButton)
        return std::make_unique<FreezeButton>(*parameter, &um);
    std::unique_ptr<ParameterControl> control;
    if (row.look == Look::dial)
        control = std::make_unique<Dial>(*parameter, &um);
    else
        control = std::make_unique<Box>(*parameter, &um);
    if (row.wholeKeySteps)
        control->setFineKeyStep(1.0f);
    return control;
}
} // namespace

EditorContent::EditorContent(juce::AudioProcessorValueTreeState& state, juce::UndoManager& um,
                             PluginProcessor& processor)
    : inputIndicator(processor, processor.inputLevel, true),
      outputIndicator(processor, processor.outputLevel, false), decayReadout(processor),
      donateLink("donate to support development", juce::URL(donationUrl)), presetSelector(processor)
{
    setWantsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);

    inputIndicator.setComponentID("inputIndicator");
    outputIndicator.setComponentID("outputIndicator");
    decayReadout.setComponentID("decayReadout");

    versionLabel.setComponentID("versionLabel");
    versionLabel.setText(" v" JucePlugin_VersionString, juce::dontSendNotification);
    versionLabel.setFont(juce::Font(labelFontHeight, juce::Font::bold));
    versionLabel.setColour(juce::Label::textColourId, juce::Colours::grey);

    donateLink.setComponentID("donateLink");
    presetSelector.setComponentID("presetSelector");
    // The framework sizes the link's font to the button; narrowed so the whole
    // sentence fits the space in our wider typeface.
    donateLink.setFont(
        juce::Font(labelFontHeight, juce::Font::underlined).withHorizontalScale(0.8f), true);
    donateLink.setColour(juce::HyperlinkButton::textColourId, juce::Colours::lightblue);

    // Adding order is drawing order: later children on top. The level lights sit inside the
    // "in" and "out" boxes, which draw no background.
    layout = {
        {&inputIndicator, {35, 11, 10, 10}},
        {&outputIndicator, {135, 11, 10, 10}},
        {&decayReadout, {282, 3, 142, 20}},
    };
    for (const auto& row : controlRows)
    {
        controls.push_back(makeControl(row, state, um));
        auto& control = *controls.back();
        control.setComponentID(P::row(row.parameter).id);
        // A control without a place must not take the keyboard focus either, or Tab would lead
        // into a control nobody can see.
        if (row.design.isEmpty())
            control.setWantsKeyboardFocus(false);
        layout.push_back({&control, row.design});
    }
    layout.insert(layout.end(), {
                                    {&donateLink, {433, 258, 142, 17}},
                                    {&versionLabel, {587, 258, 45, 17}},
                                    // The one free place, under the early shape and damping dials.
                                    {&presetSelector, {30, 252, 180, 25}},
                                });
    for (const auto& placement : layout)
        addAndMakeVisible(placement.child);
}

juce::Component* EditorContent::controlOf(std::size_t parameterIndex) const
{
    for (std::size_t i = 0; i < std::size(controlRows); ++i)
        if (controlRows[i].parameter == parameterIndex)
            return controls[i].get();
    return nullptr;
}

EditorContent::~EditorContent() = default;

ParameterControl* EditorContent::findControl(const juce::String& parameterID) const
{
    for (auto* child : getChildren())
        if (auto* control = dynamic_cast<ParameterControl*>(child))
            if (control->getParameter().getParameterID() == parameterID)
                return control;
    return nullptr;
}

void EditorContent::resized()
{
    const auto sx = static_cast<float>(getWidth()) / static_cast<float>(designWidth);
    const auto sy = static_cast<float>(getHeight()) / static_cast<float>(designHeight);
    const auto scale = [](int design, float factor)
    { return static_cast<int>(static_cast<float>(design) * factor); };

    for (const auto& [child, design] : layout)
        child->setBounds(scale(design.getX(), sx), scale(design.getY(), sy),
                         scale(design.getWidth(), sx), scale(design.getHeight(), sy));

    decayReadout.setFontHeight(labelDecayFontShare * static_cast<float>(decayReadout.getHeight()));
}

bool EditorContent::keyPressed(const juce::KeyPress& key)
{
    // From the window itself, Tab goes to the first control rather than to
    // wherever the framework's traversal would start.
    if (key.getKeyCode() == juce::KeyPress::tabKey && hasKeyboardFocus(false))
    {
        controlOf(P::mix)->grabKeyboardFocus();
        return true;
    }
    return false;
}
