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
    // patch parameter, host name, default, skew, value text
    {P::lowcut, "lowcut", 0.0f, 1.0f, nullptr},
    {P::low_cut, "low cut", 20.0f, 0.5f, &attr::hz},
    {P::post_level, "out", 0.0f, 1.0f, &attr::percent},
    {P::preq_level, "in", 0.0f, 1.0f, &attr::percent},
    {P::r_Feedback, "decay", 50.0f, 0.5f, &attr::percent},
    {P::r_InGain, "r_InGain", 70.0f, 1.0f, &attr::percent},
    {P::lfo1_rate, "mod rate", 0.2f, 0.5f, nullptr},
    {P::r_Damp, "damping", 10.0f, 1.0f, &attr::percent},
    {P::apf_g, "early shape", 5.0f, 1.0f, nullptr},
    {P::mix, "mix", 50.0f, 1.0f, &attr::percent},
    {P::pre_del, "pre delay", 20.0f, 1.0f, &attr::ms},
    {P::Size, "size", 50.0f, 1.0f, &attr::percent},
    {P::himidfq, "brightness", 2000.0f, 0.5f, &attr::hz},
    {P::high_cut, "high cut", 8000.0f, 0.5f, &attr::hz},
    {P::lfo1_bw, "mod amount", 0.3f, 0.8f, nullptr},
    {P::xover, "bass freq", 300.0f, 0.5f, &attr::hz},
    {P::bass_mult, "bass mult", 1.0f, 1.0f, nullptr},
    {P::rt60_param, "rt60_param", 0.0f, 1.0f, nullptr},
    {P::himid_qf, "qf", 0.25f, 1.0f, nullptr},
    {P::himid_lev, "gain", 10.0f, 1.0f, &attr::db},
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
        layout.add(std::make_unique<juce::AudioParameterFloat>(
            id, host.name, range, host.defaultValue,
            host.text != nullptr ? *host.text : juce::AudioParameterFloatAttributes()));
    }
    return layout;
}
