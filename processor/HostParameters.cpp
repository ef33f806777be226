#include "processor/HostParameters.h"

#include "engine/maths/Maths.h"
#include "patch/ParameterTable.h"
#include "processor/ParameterAttributes.h"

#include <cmath>

namespace Maths = PatchEngine::Maths;

namespace
{
using PatchEngine::ParameterTable;
using PatchEngine::TextRule;
namespace attr = ParameterAttributes;

// Earlier versions snapped every value to steps of 0.01, and their saved states hold such steps.
// A value now stays where the host puts it: a reopened session gives back what the host set,
// where snapping moved it by up to half a step (0.31 normalised came back as 0.310002 on the low
// cut). Only a value within float noise of a step is taken as that step: a restore takes a value
// to the normalised one and back, and a step comes back from a single-precision normalised value
// up to an ulp off; taken as the step, an earlier state loads the very same plain values. The
// interval also sets the framework's text to two decimals.
constexpr float earlierStep = 0.01f;
// Two ulps of a normalised value near 1.
constexpr double stepNoise = 1.0 / (1 << 23);
// Hosts key automation and saved sessions by identifier and this version.
constexpr int parameterVersion = 1;

// The framework's power curve for the skew, worked in double precision, with the snapping above.
juce::NormalisableRange<float> hostRange(const PatchEngine::ParameterDescription& row)
{
    const double skew = row.host.skew;
    const auto from0to1 = [skew](float start, float end, float proportion)
    {
        double p = proportion;
        if (skew != 1.0 && p > 0.0)
            p = Maths::exp(Maths::log(p) / skew);
        return static_cast<float>(start + (static_cast<double>(end) - start) * p);
    };
    const auto to0to1 = [skew](float start, float end, float value)
    {
        const double p = juce::jlimit(
            0.0, 1.0, (static_cast<double>(value) - start) / (static_cast<double>(end) - start));
        return static_cast<float>(skew == 1.0 ? p : Maths::pow(p, skew));
    };
    const auto snap = [to0to1](float start, float end, float value)
    {
        const float step = start + earlierStep * std::floor((value - start) / earlierStep + 0.5f);
        if (step != value &&
            std::abs(double(to0to1(start, end, step)) - to0to1(start, end, value)) <= stepNoise)
            value = step;
        return juce::jlimit(start, end, value);
    };
    juce::NormalisableRange<float> range(static_cast<float>(row.min), static_cast<float>(row.max),
                                         from0to1, to0to1, snap);
    range.interval = earlierStep;
    range.skew = static_cast<float>(skew);
    return range;
}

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
        // The read-out is the patch's measurement: a host lane for it would fight the patch.
        const auto attributes = attributesFor(host.text).withAutomatable(row.automatable());
        layout.add(std::make_unique<juce::AudioParameterFloat>(
            id, host.name, hostRange(row), static_cast<float>(host.defaultValue), attributes));
    }
    return layout;
}
