#include "editor/EditorLabels.h"

#include <utility>

juce::String editorLabel(const juce::String& parameterId, const juce::String& fallback)
{
    static const std::pair<const char*, const char*> labels[] = {
        {"lowcut", "lowcut"},       {"low_cut", "low cut"},
        {"post_level", "out"},      {"preq_level", "in"},
        {"r_Feedback", "decay"},    {"r_InGain", "r_InGain"},
        {"lfo1_rate", "mod rate"},  {"r_Damp", "damping"},
        {"apf_g", "early shape"},   {"mix", "mix"},
        {"pre_del", "pre delay"},   {"Size", "size"},
        {"himidfq", "brightness"},  {"high_cut", "high cut"},
        {"lfo1_bw", "mod amount"},  {"xover", "bass freq"},
        {"bass_mult", "bass mult"}, {"rt60_param", "rt60_param"},
        {"himid_qf", "qf"},         {"himid_lev", "gain"},
    };
    for (const auto& [id, label] : labels)
        if (parameterId == id)
            return label;
    return fallback;
}
