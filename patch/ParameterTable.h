#pragma once

#include "patch/ParameterRoutes.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace PatchEngine
{

// Every parameter of the reverb, described once. The patch, the host parameters, the editor, the
// LV2 description, the renderer and the docs all read these rows; nothing else describes a
// parameter. Plain data without JUCE, so that any of them (and tools) can include it.

// The physical unit of a value. Each consumer prints it its own way (an LV2 unit, a symbol).
enum class Unit
{
    none,
    hertz,
    percent,
    milliseconds,
    seconds,
    decibels,
    factor,
};

// The unit as people write it after a number ("Hz", "%"); empty for none.
constexpr const char* unitSymbol(Unit unit)
{
    switch (unit)
    {
    case Unit::hertz:
        return "Hz";
    case Unit::percent:
        return "%";
    case Unit::milliseconds:
        return "ms";
    case Unit::seconds:
        return "s";
    case Unit::decibels:
        return "dB";
    case Unit::factor:
        return "x";
    case Unit::none:
        break;
    }
    return "";
}

// How the host parameter turns a value into text; the processor maps each rule to a formatter.
enum class TextRule
{
    twoDecimals,
    percent,
    milliseconds,
    hertz,
    decibels,
    onOff,
};

// What a parameter is to the user.
enum class Use
{
    setting, // shapes the sound: automatable, and presets set it
    level,   // the levels and the mix: automatable, but a preset leaves them where they are
    readOut, // the patch's own measurement: shown, never set by a host or a preset
};

// What hosts and the editor show of a parameter.
struct HostDescription
{
    const char* name;        // stands alone in a host's automation list
    const char* editorLabel; // the editor's short label; LV2 hosts get it as the short name
    Unit unit;
    // Host normalisation: value = min + (max - min) * n^(1 / skew).
    double skew;
    // A new instance starts here, not at the patch's initial value.
    double defaultValue;
    TextRule text;
    Use use;
};

// The patch's own description, as the design has it (ParameterInfo reports these texts; the
// model comparison checks the values). Nothing user-facing reads the name or the unit text.
struct PatchDescription
{
    const char* name;
    const char* unit;
    double initial;  // value after the start-up bangs
    double stored;   // raw value held before the start-up bangs arrive
    double exponent; // shape of the patch's normalisation curve
    int startupPriority;
};

// The routes into the patch that a parameter's value enters, in order (ParameterRoutes).
struct RouteList
{
    std::size_t count;
    std::array<std::size_t, 2> route;
};

constexpr RouteList via(std::size_t route)
{
    return {1, {route, route}};
}

constexpr RouteList via(std::size_t first, std::size_t second)
{
    return {2, {first, second}};
}

struct ParameterDescription
{
    std::size_t index; // place in the patch's list; the row's position in the table
    const char* id;    // saved identifier: sessions, states and presets key on it; never change
    const char* role;  // the enumerator that names it in code
    double min;
    double max;
    int steps; // 0 for a continuous value, 2 for the on/off switch
    HostDescription host;
    PatchDescription patch;
    RouteList routes;

    constexpr bool isSwitch() const { return steps == 2; }
    constexpr bool automatable() const { return host.use != Use::readOut; }
    constexpr bool setByPresets() const { return host.use == Use::setting; }
    constexpr bool isReadOut() const { return host.use == Use::readOut; }
};

struct ParameterTable
{
    static constexpr std::size_t count = 20;

    // The patch's parameter list, in its fixed order.
    enum Index : std::size_t
    {
        lowCutSwitch,
        lowCutFrequency,
        inputLevel,
        outputLevel,
        decay,
        tankInputGain,
        modulationRate,
        damping,
        earlyShape,
        mix,
        preDelay,
        size,
        highMidFrequency,
        highMidGain,
        highCutFrequency,
        modulationDepth,
        highMidQ,
        decayReadout,
        bassCrossover,
        bassMultiplier,
    };

    // Upper end of the decay-time read-out.
    static constexpr double decayReadoutMaximum = 6907;

    // clang-format off
    static constexpr std::array<ParameterDescription, count> rows = {{
        // index, saved identifier, role, minimum, maximum, steps,
        //   host: name, editor label, unit, skew, default,
        //         text rule, use,
        //   patch: name, unit text, initial, stored, exponent, start-up priority,
        //   routes
        {lowCutSwitch, "lowcut", "lowCutSwitch", 0, 1, 2,
            {"Low-cut switch", "lowcut", Unit::none, 1, 0,
                TextRule::onOff, Use::setting},
            {"preq_LowCut", "On/Off", 0, 0, 1, 1},
            via(ParameterRoutes::lowCutSwitch)},
        {lowCutFrequency, "low_cut", "lowCutFrequency", 10, 800, 0,
            {"Low-cut frequency", "low cut", Unit::hertz, 0.5, 20,
                TextRule::hertz, Use::setting},
            {"LowCut", "Hz", 10, 0, 5, 1},
            via(ParameterRoutes::lowCutBox)},
        {inputLevel, "preq_level", "inputLevel", -100, 100, 0,
            {"Input level", "in", Unit::percent, 1, 0,
                TextRule::percent, Use::level},
            {"preq_Level", "%", 0, 0, 1, 9},
            via(ParameterRoutes::inputLevelBox)},
        {outputLevel, "post_level", "outputLevel", -100, 100, 0,
            {"Output level", "out", Unit::percent, 1, 0,
                TextRule::percent, Use::level},
            {"post_Level", "%", 0, 0, 1, 9},
            via(ParameterRoutes::outputLevelBox)},
        {decay, "r_Feedback", "decay", 0, 100, 0,
            {"Decay", "decay", Unit::percent, 0.5, 50,
                TextRule::percent, Use::setting},
            {"", "%", 50, 50, 1, 0},
            via(ParameterRoutes::feedbackBox)},
        {tankInputGain, "r_InGain", "tankInputGain", 0, 100, 0,
            {"Tank input gain", "r_InGain", Unit::percent, 1, 70,
                TextRule::percent, Use::setting},
            {"", "%", 70, 70, 1, 0},
            via(ParameterRoutes::inputGainToTank, ParameterRoutes::inputGainToDiffuser)},
        {modulationRate, "lfo1_rate", "modulationRate", 0, 3, 0,
            {"Modulation rate", "mod rate", Unit::hertz, 0.5, 0.2,
                TextRule::twoDecimals, Use::setting},
            {"", "%", 0.2, 0.2, 1, 0},
            via(ParameterRoutes::modulationRateBox)},
        {damping, "r_Damp", "damping", 0, 100, 0,
            {"Damping", "damping", Unit::percent, 1, 10,
                TextRule::percent, Use::setting},
            {"", "%", 20, 20, 1, 0},
            via(ParameterRoutes::dampingToHz)},
        {earlyShape, "apf_g", "earlyShape", 0, 10, 0,
            {"Early shape", "early shape", Unit::none, 1, 5,
                TextRule::twoDecimals, Use::setting},
            {"", "", 4, 4, 1, 0},
            via(ParameterRoutes::diffusionScaler)},
        {mix, "mix", "mix", 0, 100, 0,
            {"Dry/wet mix", "mix", Unit::percent, 1, 50,
                TextRule::percent, Use::level},
            {"full_Mix", "%", 0, 0, 1, 6},
            via(ParameterRoutes::mixBox)},
        {preDelay, "pre_del", "preDelay", 0, 500, 0,
            {"Pre-delay", "pre delay", Unit::milliseconds, 1, 20,
                TextRule::milliseconds, Use::setting},
            {"", "", 20, 20, 2.25, 0},
            via(ParameterRoutes::preDelayBox)},
        {size, "Size", "size", 0, 100, 0,
            {"Size", "size", Unit::percent, 1, 50,
                TextRule::percent, Use::setting},
            {"", "", 45, 45, 1, 0},
            via(ParameterRoutes::sizeBox)},
        {highMidFrequency, "himidfq", "highMidFrequency", 1000, 8000, 0,
            {"High-mid frequency", "brightness", Unit::hertz, 0.5, 2000,
                TextRule::hertz, Use::setting},
            {"HighMidFreq", "Hz", 1000, 0, 2.025, 5},
            via(ParameterRoutes::highMidFrequencyBox)},
        {highMidGain, "himid_lev", "highMidGain", -18, 18, 0,
            {"High-mid gain", "gain", Unit::decibels, 1, 10,
                TextRule::decibels, Use::setting},
            {"HighMid_lev", "db", 0, 0, 1, 6},
            via(ParameterRoutes::highMidGainBox)},
        {highCutFrequency, "high_cut", "highCutFrequency", 1000, 16000, 0,
            {"High-cut frequency", "high cut", Unit::hertz, 0.5, 8000,
                TextRule::hertz, Use::setting},
            {"high_cut", "Hz", 1000, 0, 2.25, 7},
            via(ParameterRoutes::highCutBox)},
        {modulationDepth, "lfo1_bw", "modulationDepth", 0, 2, 0,
            {"Modulation depth", "mod amount", Unit::none, 0.8, 0.3,
                TextRule::twoDecimals, Use::setting},
            {"", "", 0.3, 0.3, 1, 0},
            via(ParameterRoutes::modulationDepthBox)},
        {highMidQ, "himid_qf", "highMidQ", 0.25, 5, 0,
            {"High-mid Q", "qf", Unit::none, 1, 0.25,
                TextRule::twoDecimals, Use::setting},
            {"HighMid_qf", "q", 0.25, 0, 1, 6},
            via(ParameterRoutes::highMidQBox)},
        {decayReadout, "rt60_param", "decayReadout", 0, decayReadoutMaximum, 0,
            {"Decay time read-out", "rt60_param", Unit::seconds, 1, 0,
                TextRule::twoDecimals, Use::readOut},
            {"", "", 0, 0, 1, 0},
            via(ParameterRoutes::decayReadoutBox)},
        {bassCrossover, "xover", "bassCrossover", 100, 2000, 0,
            {"Bass crossover", "bass freq", Unit::hertz, 0.5, 300,
                TextRule::hertz, Use::setting},
            {"XoverFreq", "Hz", 100, 0, 2.025, 5},
            via(ParameterRoutes::crossoverBox)},
        {bassMultiplier, "bass_mult", "bassMultiplier", 0.25, 2, 0,
            {"Bass decay multiplier", "bass mult", Unit::factor, 1, 1,
                TextRule::twoDecimals, Use::setting},
            {"", "x", 0.25, 0, 1, 0},
            via(ParameterRoutes::bassMultiplierBox)},
    }};
    // clang-format on

    // The order in which hosts list the parameters: the VST3 order and the LV2 port order. LV2
    // sessions key automation on the port index: append new parameters, never reorder.
    static constexpr std::array<Index, count> hostOrder = {
        lowCutSwitch,
        lowCutFrequency,
        outputLevel,
        inputLevel,
        decay,
        tankInputGain,
        modulationRate,
        damping,
        earlyShape,
        mix,
        preDelay,
        size,
        highMidFrequency,
        highCutFrequency,
        modulationDepth,
        bassCrossover,
        bassMultiplier,
        decayReadout,
        highMidQ,
        highMidGain,
    };

    // The patch's own preset keys: the order getPreset writes them and the order setPreset
    // applies them. The tank input gain is absent from both: the patch leaves it out of presets.
    static constexpr std::size_t presetSize = count - 1;
    static constexpr std::array<Index, presetSize> presetWriteOrder = {
        preDelay,
        earlyShape,
        size,
        lowCutSwitch,
        inputLevel,
        mix,
        lowCutFrequency,
        highMidFrequency,
        outputLevel,
        highMidGain,
        highCutFrequency,
        modulationDepth,
        highMidQ,
        decay,
        modulationRate,
        damping,
        decayReadout,
        bassCrossover,
        bassMultiplier,
    };
    static constexpr std::array<Index, presetSize> presetReadOrder = {
        preDelay,
        earlyShape,
        size,
        modulationDepth,
        decay,
        modulationRate,
        damping,
        decayReadout,
        bassMultiplier,
        lowCutSwitch,
        lowCutFrequency,
        highMidFrequency,
        bassCrossover,
        mix,
        highMidGain,
        highMidQ,
        highCutFrequency,
        inputLevel,
        outputLevel,
    };

    static constexpr const ParameterDescription& row(std::size_t index) { return rows[index]; }
    static constexpr bool isValid(std::size_t index) { return index < count; }

    // The parameter saved under this identifier, or count.
    static constexpr std::size_t find(std::string_view id)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (id == rows[i].id)
                return i;
        return count;
    }

    // Clamp to the range; the switch is rounded to 0 or 1 (halves away from zero).
    // A NaN passes through unchanged so that callers can reject it.
    static double constrain(std::size_t index, double value);
    // Plain clamp; a NaN passes through.
    static constexpr double clamp(double value, double lo, double hi)
    {
        if (value < lo)
            return lo;
        if (value > hi)
            return hi;
        return value;
    }
    // The patch's normalisation, along its exponent curve.
    static double toNormalized(std::size_t index, double value);
    static double fromNormalized(std::size_t index, double normalized);
};

namespace ParameterTableChecks
{
constexpr bool isPermutation(const std::array<ParameterTable::Index, ParameterTable::count>& order)
{
    std::array<bool, ParameterTable::count> seen{};
    for (auto i : order)
    {
        if (i >= ParameterTable::count || seen[i])
            return false;
        seen[i] = true;
    }
    return true;
}

constexpr bool rowsAreInIndexOrder()
{
    for (std::size_t i = 0; i < ParameterTable::count; ++i)
        if (ParameterTable::rows[i].index != i)
            return false;
    return true;
}

static_assert(rowsAreInIndexOrder(), "a row sits at another place than its index");
static_assert(isPermutation(ParameterTable::hostOrder),
              "the host order must list every parameter once");
} // namespace ParameterTableChecks

} // namespace PatchEngine
