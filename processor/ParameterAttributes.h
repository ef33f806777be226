#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Value-to-text rules of the host parameters. Each keeps the number short: two decimals below
// ten, one below a hundred, whole numbers above.
namespace ParameterAttributes
{
juce::String percentText(float value, int maximumLength);
juce::String msText(float value, int maximumLength);
juce::String hzText(float value, int maximumLength);
juce::String dbText(float value, int maximumLength);
juce::String semitoneText(float value, int maximumLength);

extern const juce::AudioParameterFloatAttributes percent;
extern const juce::AudioParameterFloatAttributes ms;
extern const juce::AudioParameterFloatAttributes hz;
extern const juce::AudioParameterFloatAttributes db;
extern const juce::AudioParameterFloatAttributes semitone;
} // namespace ParameterAttributes
