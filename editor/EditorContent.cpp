#include "editor/EditorContent.h"

#include "editor/MyColours.h"
#include "patch/ParameterTable.h"
#include "processor/PluginProcessor.h"

namespace
{
using P = PatchEngine::ParameterTable;

// The host parameter of a patch parameter: both go by the patch's identifier.
juce::RangedAudioParameter& parameterFor(juce::AudioProcessorValueTreeState& state,
                                         std::size_t patchIndex)
{
    auto* parameter = state.getParameter(P::row(patchIndex).id);
    jassert(parameter != nullptr);
    return *parameter;
}

constexpr float labelDecayFontShare = 0.8f;
} // namespace

EditorContent::EditorContent(juce::AudioProcessorValueTreeState& state, juce::UndoManager& um,
                             PluginProcessor& processor)
    : inputIndicator(processor, processor.inputLevel, true),
      outputIndicator(processor, processor.outputLevel, false), rt60Label(processor),
      lowCutButton(parameterFor(state, P::lowCutSwitch), &um),
      lowCutDial(parameterFor(state, P::lowCutFrequency), &um),
      feedbackDial(parameterFor(state, P::decay), &um),
      inGainDial(parameterFor(state, P::tankInputGain), &um),
      modRateDial(parameterFor(state, P::modulationRate), &um),
      dampingDial(parameterFor(state, P::damping), &um),
      earlyShapeDial(parameterFor(state, P::earlyShape), &um),
      mixDial(parameterFor(state, P::mix), &um),
      preDelayDial(parameterFor(state, P::preDelay), &um),
      sizeDial(parameterFor(state, P::size), &um),
      highMidFrequencyDial(parameterFor(state, P::highMidFrequency), &um),
      highCutDial(parameterFor(state, P::highCutFrequency), &um),
      modAmountDial(parameterFor(state, P::modulationDepth), &um),
      highMidGainBox(parameterFor(state, P::highMidGain), &um),
      inLevelBox(parameterFor(state, P::inputLevel), &um),
      outLevelBox(parameterFor(state, P::outputLevel), &um),
      bassMultBox(parameterFor(state, P::bassMultiplier), &um),
      highMidQBox(parameterFor(state, P::highMidQ), &um),
      crossoverDial(parameterFor(state, P::bassCrossover), &um),
      donateLink("donate to support development", juce::URL(donationUrl)), presetSelector(processor)
{
    setWantsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);

    inputIndicator.setComponentID("inputIndicator");
    outputIndicator.setComponentID("outputIndicator");
    rt60Label.setComponentID("rt60Label");
    lowCutButton.setComponentID("lowcut");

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

    // Parameters whose useful adjustments are whole units step by one even
    // with shift; the small ranges keep the finer default.
    for (auto* control : std::initializer_list<ParameterControl*>{
             &lowCutDial, &feedbackDial, &inGainDial, &dampingDial, &earlyShapeDial, &mixDial,
             &preDelayDial, &sizeDial, &highMidFrequencyDial, &highCutDial, &highMidGainBox,
             &inLevelBox, &outLevelBox})
        control->setFineKeyStep(1.0f);

    // Adding order is drawing order: later children on top.
    for (auto* child : std::initializer_list<juce::Component*>{
             &inputIndicator, &outputIndicator, &rt60Label,
             &lowCutDial,     &outLevelBox,     &inLevelBox,
             &feedbackDial,   &inGainDial,      &modRateDial,
             &dampingDial,    &mixDial,         &preDelayDial,
             &sizeDial,       &highMidGainBox,  &highMidFrequencyDial,
             &highCutDial,    &modAmountDial,   &versionLabel,
             &donateLink,     &crossoverDial,   &highMidQBox,
             &earlyShapeDial, &bassMultBox,     &lowCutButton,
             &presetSelector})
    {
        if (auto* control = dynamic_cast<ParameterControl*>(child))
            control->setComponentID(control->getParameter().getParameterID());
        addAndMakeVisible(child);
    }

    // The r_InGain dial gets no place: the parameter stays reachable for the
    // host but has no control on screen, so it must not take the keyboard focus
    // either, or Tab would lead into a control nobody can see. The level lights
    // sit inside the "in" and "out" boxes, which draw no background.
    inGainDial.setWantsKeyboardFocus(false);

    layout = {
        {&mixDial, {30, 30, 80, 95}},
        {&preDelayDial, {130, 30, 80, 95}},
        {&feedbackDial, {230, 30, 80, 95}},
        {&sizeDial, {330, 30, 80, 95}},
        {&modRateDial, {430, 30, 80, 95}},
        {&modAmountDial, {530, 30, 80, 95}},
        {&earlyShapeDial, {30, 155, 80, 95}},
        {&dampingDial, {130, 155, 80, 95}},
        {&crossoverDial, {230, 155, 80, 95}},
        {&highMidFrequencyDial, {330, 155, 80, 95}},
        {&highCutDial, {430, 155, 80, 95}},
        {&lowCutDial, {530, 155, 80, 95}},
        {&inLevelBox, {30, 3, 80, 25}},
        {&outLevelBox, {130, 3, 80, 25}},
        {&lowCutButton, {430, 3, 142, 20}},
        {&rt60Label, {256, 3, 142, 20}},
        {&bassMultBox, {230, 252, 80, 25}},
        {&highMidQBox, {330, 252, 39, 25}},
        {&highMidGainBox, {371, 252, 39, 25}},
        {&inputIndicator, {35, 11, 10, 10}},
        {&outputIndicator, {135, 11, 10, 10}},
        {&donateLink, {433, 258, 142, 17}},
        {&versionLabel, {587, 258, 45, 17}},
        // The one free place, under the early shape and damping dials.
        {&presetSelector, {30, 252, 180, 25}},
    };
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

    rt60Label.setFontHeight(labelDecayFontShare * static_cast<float>(rt60Label.getHeight()));
}

bool EditorContent::keyPressed(const juce::KeyPress& key)
{
    // From the window itself, Tab goes to the first control rather than to
    // wherever the framework's traversal would start.
    if (key.getKeyCode() == juce::KeyPress::tabKey && hasKeyboardFocus(false))
    {
        mixDial.grabKeyboardFocus();
        return true;
    }
    return false;
}
