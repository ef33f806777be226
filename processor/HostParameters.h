#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "patch/MainParameterTable.h"

#include <array>
#include <cstddef>

// What the host sees of each patch parameter beyond its identifier and range, which come from
// the patch's parameter table. One row per parameter, in the order hosts list them. The host
// defaults differ from the patch's initial values on purpose: a new instance starts from these.
struct HostParameter
{
    std::size_t patchIndex; // into MainParameterTable
    const char* name;
    float defaultValue;
    float skew;
    // Value-to-text rule (ParameterAttributes), or null for the plain number.
    const juce::AudioParameterFloatAttributes* text;
};

extern const std::array<HostParameter, PatchEngine::MainParameterTable::count> hostParameters;

// The host parameters built from the two tables; the on/off switch becomes a bool parameter.
juce::AudioProcessorValueTreeState::ParameterLayout createHostParameterLayout();
