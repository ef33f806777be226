#include "processor/HostParameters.h"

#include "patch/MainParameterTable.h"
#include "processor/ParameterAttributes.h"

namespace
{
using P = PatchEngine::MainParameterTable;
namespace attr = ParameterAttributes;

// Steps of the host ranges.
constexpr float parameterInterval = 0.01f;
// Hosts key automation and saved sessions by identifier and this version.
constexpr int parameterVersion = 1;
} // namespace

const std::array<HostParameter, P::count> hostParameters = {{
    // patch parameter, host name (stands alone in an automation list), default, skew, value text
    {P::lowcut, "Low-cut switch", 0.0f, 1.0f, nullptr},
    {P::low_cut, "Low-cut frequency", 20.0f, 0.5f, &attr::hz},
    {P::post_level, "Output level", 0.0f, 1.0f, &attr::percent},
    {P::preq_level, "Input level", 0.0f, 1.0f, &attr::percent},
    {P::r_Feedback, "Decay", 50.0f, 0.5f, &attr::percent},
    {P::r_InGain, "Tank input gain", 70.0f, 1.0f, &attr::percent},
    {P::lfo1_rate, "Modulation rate", 0.2f, 0.5f, nullptr},
    {P::r_Damp, "Damping", 10.0f, 1.0f, &attr::percent},
    {P::apf_g, "Early shape", 5.0f, 1.0f, nullptr},
    {P::mix, "Dry/wet mix", 50.0f, 1.0f, &attr::percent},
    {P::pre_del, "Pre-delay", 20.0f, 1.0f, &attr::ms},
    {P::Size, "Size", 50.0f, 1.0f, &attr::percent},
    {P::himidfq, "High-mid frequency", 2000.0f, 0.5f, &attr::hz},
    {P::high_cut, "High-cut frequency", 8000.0f, 0.5f, &attr::hz},
    {P::lfo1_bw, "Modulation depth", 0.3f, 0.8f, nullptr},
    {P::xover, "Bass crossover", 300.0f, 0.5f, &attr::hz},
    {P::bass_mult, "Bass decay multiplier", 1.0f, 1.0f, nullptr},
    {P::rt60_param, "Decay time read-out", 0.0f, 1.0f, nullptr},
    {P::himid_qf, "High-mid Q", 0.25f, 1.0f, nullptr},
    {P::himid_lev, "High-mid gain", 10.0f, 1.0f, &attr::db},
}};

juce::AudioProcessorValueTreeState::ParameterLayout createHostParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& host : hostParameters)
    {
        const auto& patch = P::row(host.patchIndex);
        const juce::ParameterID id{patch.id, parameterVersion};
        if (patch.steps == 2)
        {
            layout.add(std::make_unique<juce::AudioParameterBool>(id, host.name,
                                                                  host.defaultValue > 0.5f));
            continue;
        }
        const juce::NormalisableRange<float> range(static_cast<float>(patch.min),
                                                   static_cast<float>(patch.max), parameterInterval,
                                                   host.skew);
        auto attributes = host.text != nullptr ? *host.text : juce::AudioParameterFloatAttributes();
        // The patch overwrites the read-out with its measurement: a host lane for it would fight
        // the patch.
        if (host.patchIndex == P::rt60_param)
            attributes = attributes.withAutomatable(false);
        layout.add(std::make_unique<juce::AudioParameterFloat>(id, host.name, range,
                                                               host.defaultValue, attributes));
    }
    return layout;
}
