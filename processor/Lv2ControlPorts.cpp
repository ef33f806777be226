/*
 * Builds the LV2 description of the control ports and factory presets, and moves values between
 * ports and parameters. rowOf ties a framework parameter to its parameter-table row through its
 * identifier, and that row decides the port's direction, range, properties and unit. A port
 * carries the plain value: portValue converts out of the normalised value and applyPortValue
 * converts back in. writePresets leaves the processor on the last program it chose.
 */
#include "processor/Lv2ControlPorts.h"

#include "patch/ParameterTable.h"
#include "processor/PluginProcessor.h"

#include <charconv>
#include <cmath>

namespace
{
using PatchEngine::ParameterDescription;
using PatchEngine::ParameterTable;
using PatchEngine::Unit;

// Returns null for a parameter without an identifier and for an identifier the table does not
// know. Any index that is not below count is taken as no row.
const ParameterDescription* rowOf(const juce::AudioProcessorParameter& parameter)
{
    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(&parameter);
    if (withId == nullptr)
        return nullptr;
    // Also on the audio thread (the read-out): a look-up that allocates nothing.
    const auto index = ParameterTable::find(withId->paramID.toRawUTF8());
    return index < ParameterTable::count ? &ParameterTable::row(index) : nullptr;
}

// Maps the table's unit to a term of the LV2 units vocabulary. Unit::none gives null, so writePort
// writes no units:unit line for it.
const char* lv2Unit(Unit unit)
{
    switch (unit)
    {
    case Unit::hertz:
        return "units:hz";
    case Unit::percent:
        return "units:pc";
    case Unit::milliseconds:
        return "units:ms";
    case Unit::seconds:
        return "units:s";
    case Unit::decibels:
        return "units:db";
    case Unit::factor:
        return "units:coef";
    case Unit::none:
        break;
    }
    return nullptr;
}

// A Turtle decimal: the shortest text that reads back as the same value in the type it is held
// in, with a point or an exponent so that it is not taken for an integer, independent of the
// locale.
template <typename Value>
juce::String number(Value value)
{
    // Traced: 20.0f prints as "20", which has neither a point nor an exponent, so it becomes
    // "20.0". 1e-07f stays "1e-07".
    char text[32];
    const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
    std::string result(text, end);
    if (result.find_first_of(".e") == std::string::npos)
        result += ".0";
    return result;
}

// Quotes and backslashes escaped for a Turtle string.
juce::String quoted(const juce::String& text)
{
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

// The value the port has before anything moves the parameter, as the plug-in holds it: a host
// that starts its port from this default has not changed it (see the LV2 wrapper's run()).
float defaultPortValue(const juce::AudioProcessorParameter& parameter)
{
    // A ranged parameter's normalised default is converted to plain, to match the plain minimum
    // and maximum written beside it. Any other parameter falls back to its normalised default,
    // which fits the 0 to 1 range written for a port without a row.
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(&parameter))
        return ranged->convertFrom0to1(ranged->getDefaultValue());
    return parameter.getDefaultValue();
}

void writePort(juce::OutputStream& ttl, const juce::AudioProcessorParameter& parameter, int index)
{
    const auto* row = rowOf(parameter);
    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(&parameter);
    // The same test isOutput gives the wrapper, so the description and the wrapper agree on
    // direction.
    const bool output = Lv2ControlPorts::isOutput(parameter);
    ttl << " , [\n"
        << "\t\ta " << (output ? "lv2:OutputPort" : "lv2:InputPort") << " , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << quoted(withId != nullptr ? withId->paramID : juce::String())
        << " ;\n"
        << "\t\tlv2:name " << quoted(parameter.getName(1024)) << " ;\n";
    // A parameter without a table row is described on the normalised scale, with no short name,
    // property or unit.
    if (row == nullptr)
    {
        ttl << "\t\tlv2:default " << number(defaultPortValue(parameter)) << " ;\n"
            << "\t\tlv2:minimum 0.0 ;\n"
            << "\t\tlv2:maximum 1.0 ;\n"
            << "\t]";
        return;
    }
    ttl << "\t\tlv2:shortName " << quoted(row->host.editorLabel) << " ;\n"
        << "\t\tlv2:default " << number(defaultPortValue(parameter)) << " ;\n"
        << "\t\tlv2:minimum " << number(row->min) << " ;\n"
        << "\t\tlv2:maximum " << number(row->max) << " ;\n";
    // A switch is toggled, and a row with more than two steps is integer. A two-step row that is
    // not the switch gets neither property.
    if (row->isSwitch())
        ttl << "\t\tlv2:portProperty lv2:toggled ;\n";
    else if (row->steps > 2)
        ttl << "\t\tlv2:portProperty lv2:integer ;\n";
    if (const char* unit = lv2Unit(row->host.unit))
        ttl << "\t\tunits:unit " << unit << " ;\n";
    ttl << "\t]";
}
} // namespace

namespace Lv2ControlPorts
{
bool isOutput(const juce::AudioProcessorParameter& parameter)
{
    const auto* row = rowOf(parameter);
    return row != nullptr && row->isReadOut();
}

// Order matters: bool and float are both ranged, so they are tested before the general ranged
// case. The last case returns the raw normalised value.
float portValue(const juce::AudioProcessorParameter& parameter)
{
    if (const auto* toggle = dynamic_cast<const juce::AudioParameterBool*>(&parameter))
        return toggle->get() ? 1.0f : 0.0f;
    if (const auto* plain = dynamic_cast<const juce::AudioParameterFloat*>(&parameter))
        return plain->get();
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(&parameter))
        return ranged->convertFrom0to1(ranged->getValue());
    return parameter.getValue();
}

bool applyPortValue(juce::AudioProcessorParameter& parameter, float value)
{
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(&parameter);
    // A parameter that is not ranged takes the port value as its normalised value.
    const float normalised = ranged != nullptr ? ranged->convertTo0to1(value) : value;
    // A port that repeats the parameter's value sends no host change.
    if (normalised != parameter.getValue())
        parameter.setValueNotifyingHost(normalised);
    // Beyond what single precision loses on the way through the normalised value.
    const auto& range =
        ranged != nullptr ? ranged->getNormalisableRange() : juce::NormalisableRange<float>();
    // The tolerance is a millionth of the span, and the default range spans 0 to 1. Traced: a
    // switch port given 0.48 sets 0.48, the bool reads off, portValue gives 0, and 0.48 exceeds
    // 1e-6, so true is returned.
    return std::abs(portValue(parameter) - value) > 1.0e-6f * (range.end - range.start);
}

float outputValue(juce::AudioProcessor& processor, const juce::AudioProcessorParameter& parameter)
{
    const auto* row = rowOf(parameter);
    auto* plugin = dynamic_cast<PluginProcessor*>(&processor);
    // The decay read-out port carries the value the processor stores after each block, not the
    // host parameter. Other parameters, or another processor, fall back to portValue.
    if (row != nullptr && row->index == ParameterTable::decayReadout && plugin != nullptr)
        return static_cast<float>(plugin->patchDecayReadout.load(std::memory_order_relaxed));
    return portValue(parameter);
}

void writePorts(juce::OutputStream& ttl, juce::AudioProcessor& processor, int firstIndex)
{
    const auto& parameters = processor.getParameters();
    // Each port's index is firstIndex plus its place in getParameters.
    for (int i = 0; i < parameters.size(); ++i)
        writePort(ttl, *parameters[i], firstIndex + i);
}

void writePresets(juce::OutputStream& ttl, juce::AudioProcessor& processor,
                  const juce::String& pluginUri)
{
    const auto& parameters = processor.getParameters();
    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        processor.setCurrentProgram(program);
        // Preset URIs count from 1: program 0 is written as pluginUri:preset1.
        ttl << "<" << pluginUri << ":preset" << (program + 1) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:label " << quoted(processor.getProgramName(program));
        // The first port opens the lv2:port list and later ports join it with a comma. A program
        // with no preset ports ends right after its label.
        const char* separator = " ;\n\tlv2:port [\n";
        for (const auto* parameter : parameters)
        {
            const auto* row = rowOf(*parameter);
            if (row == nullptr || !row->setByPresets())
                continue;
            ttl << separator << "\t\tlv2:symbol " << quoted(row->id) << " ;\n"
                << "\t\tpset:value " << number(portValue(*parameter)) << "\n\t]";
            separator = " , [\n";
        }
        ttl << " .\n\n";
    }
}
} // namespace Lv2ControlPorts
