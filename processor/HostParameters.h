#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The host parameters, built from the parameter table in its host order: the on/off switch
// becomes a bool parameter, every other parameter a float one with the table's range, skew,
// default and text rule.
juce::AudioProcessorValueTreeState::ParameterLayout createHostParameterLayout();
