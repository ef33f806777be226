#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What the LV2 build shows hosts of the parameters: one control port per host parameter, in the
// host order, after the framework's own ports. Every setting and level is an input port, whose
// symbol is the parameter's saved identifier; the decay read-out is an output port. LV2 hosts
// read, save, restore and automate control ports, and a port's value is the parameter's plain
// value (0 or 1 for the switch). The LV2 wrapper (a build-time copy of the framework's, see
// cmake/Lv2Client.cmake) calls these.
namespace Lv2ControlPorts
{
// The plug-in's classes in its description.
inline constexpr const char* pluginClasses = "lv2:Plugin , lv2:ReverbPlugin";

// Whether a parameter's port is an output (the plug-in writes it, hosts only read it). The
// wrapper asks once, at instantiation.
bool isOutput(const juce::AudioProcessorParameter& parameter);

// The value a parameter's port carries.
float portValue(const juce::AudioProcessorParameter& parameter);

// A changed input port's value, applied as a host change. Returns whether the parameter holds
// another value than the port gave (the switch between its two values, a value out of range),
// which the host should be told.
bool applyPortValue(juce::AudioProcessorParameter& parameter, float value);

// What the plug-in writes to an output port after a block.
float outputValue(juce::AudioProcessor& processor, const juce::AudioProcessorParameter& parameter);

// The port descriptions, numbered from `firstIndex`, each as " , [ ... ]" to follow the
// framework's own port list.
void writePorts(juce::OutputStream& ttl, juce::AudioProcessor& processor, int firstIndex);

// One preset per program of the processor, storing the values of the ports that presets set.
// Writing chooses each program in turn.
void writePresets(juce::OutputStream& ttl, juce::AudioProcessor& processor,
                  const juce::String& pluginUri);
} // namespace Lv2ControlPorts
