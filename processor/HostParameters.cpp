#include "processor/HostParameters.h"

#include "patch/ParameterTable.h"
#include "processor/ParameterAttributes.h"

namespace
{
using PatchEngine::ParameterTable;
using PatchEngine::TextRule;
namespace attr = ParameterAttributes;

// Steps of the host ranges.
constexpr float parameterInterval = 0.01f;
// Hosts key automation and saved sessions by identifier and this version.
constexpr int parameterVersion = 1;

juce::AudioParameterFloatAttributes attributesFor(TextRule rule)
{
    switch (rule)
    {
    case TextRule::percent:
        return attr::percent;
    case TextRule::milliseconds:
        return attr::ms;
    case TextRule::hertz:
        return attr::hz;
    case TextRule::decibels:
        return attr::db;
    case TextRule::twoDecimals:
    case TextRule::onOff:
        break;
    }
    // The framework's own text for the range's steps.
    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createHostParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto index : ParameterTable::hostOrder)
    {
        const auto& row = ParameterTable::row(index);
        const juce::ParameterID id{row.id, parameterVersion};
        const auto& host = row.host;
        if (row.isSwitch())
        {
            layout.add(
                std::make_unique<juce::AudioParameterBool>(id, host.name, host.defaultValue > 0.5));
            continue;
        }
        const juce::NormalisableRange<float> range(static_cast<float>(row.min),
                                                   static_cast<float>(row.max), parameterInterval,
                                                   static_cast<float>(host.skew));
        // The read-out is the patch's measurement: a host lane for it would fight the patch.
        const auto attributes = attributesFor(host.text).withAutomatable(row.automatable());
        layout.add(std::make_unique<juce::AudioParameterFloat>(
            id, host.name, range, static_cast<float>(host.defaultValue), attributes));
    }
    return layout;
}
