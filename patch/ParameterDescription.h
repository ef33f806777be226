#pragma once

#include <array>
#include <cstddef>

namespace PatchEngine
{

// What a row of the parameter table (ParameterTable.h) says of a parameter. Plain data without
// JUCE, so that every consumer (and tools) can include it.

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

// How a parameter's value enters the patch. The first parameters go through the patch's own
// routes (ParameterRoutes: number boxes, scalers, the blocks' and subpatchers' inlets), in order.
// Parameters appended later take one generic path instead: the patch keeps the value, or glides
// to it over `rampMs` and renders the glide per sample, and the code that uses it reads it there
// (MainPatcher::parameter, MainPatcher::parameterRamp).
struct PatchInput
{
    std::size_t routeCount;
    std::array<std::size_t, 2> route;
    double rampMs; // 0: the value as set
};

constexpr PatchInput via(std::size_t route)
{
    return {1, {route, route}, 0};
}

constexpr PatchInput via(std::size_t first, std::size_t second)
{
    return {2, {first, second}, 0};
}

// The generic path: the value as it was set, read once per block where it is used.
constexpr PatchInput held()
{
    return {0, {0, 0}, 0};
}

// The generic path with a glide: a ramp over `ms` to every new value, one value per sample.
constexpr PatchInput ramped(double ms)
{
    return {0, {0, 0}, ms};
}

struct ParameterDescription
{
    std::size_t index; // place in the patch's list; the row's position in the table
    const char* role;  // the enumerator that names it in code
    const char* id;    // saved identifier: sessions, states and presets key on it; never change
    double min;
    double max;
    int steps; // 0 for a continuous value, 2 for the on/off switch
    HostDescription host;
    PatchDescription patch;
    PatchInput input;

    constexpr bool isSwitch() const { return steps == 2; }
    constexpr bool automatable() const { return host.use != Use::readOut; }
    constexpr bool setByPresets() const { return host.use == Use::setting; }
    constexpr bool isReadOut() const { return host.use == Use::readOut; }
    constexpr bool isRamped() const { return input.routeCount == 0 && input.rampMs > 0; }
};

} // namespace PatchEngine
