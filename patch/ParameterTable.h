#pragma once

#include "patch/ParameterDescription.h"
#include "patch/ParameterRoutes.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace PatchEngine
{

// Every parameter of the reverb, described once. The patch, the host parameters, the editor, the
// LV2 description, the renderer and the docs all read these rows; nothing else describes a
// parameter. Plain data without JUCE, so that any of them (and tools) can include it.

// `first`, then the indices from `firstCount` up to `count`: an order of the first release with
// the rows appended since.
template <std::size_t count, std::size_t firstCount, typename Index, std::size_t N>
constexpr std::array<Index, N + count - firstCount>
withAppendedRows(const std::array<Index, N>& first)
{
    std::array<Index, N + count - firstCount> order{};
    std::size_t n = 0;
    for (auto index : first)
        order[n++] = index;
    for (std::size_t i = firstCount; i < count; ++i)
        order[n++] = static_cast<Index>(i);
    return order;
}

// Every parameter, one row each: ROW(role, saved identifier, minimum, maximum, steps,
//   host: {name, editor label, unit, skew, default, text rule, use},
//   patch: {name, unit text, initial, stored, exponent, start-up priority},
//   how the value enters the patch)
// The role is the one name the parameter has in code, in every layer. A new parameter is a new
// row at the end (docs/architecture.md, "Add a parameter"): rows are never reordered or removed,
// since the patch, presets and LV2 ports know a parameter by its place.
// clang-format off
#define LUMASIL_PARAMETER_ROWS(ROW) \
    ROW(lowCutSwitch, "lowcut", 0, 1, 2, \
        {"Low-cut switch", "lowcut", Unit::none, 1, 0, TextRule::onOff, Use::setting}, \
        {"preq_LowCut", "On/Off", 0, 0, 1, 1}, \
        via(ParameterRoutes::lowCutSwitch)) \
    ROW(lowCutFrequency, "low_cut", 10, 800, 0, \
        {"Low-cut frequency", "low cut", Unit::hertz, 0.5, 20, TextRule::hertz, Use::setting}, \
        {"LowCut", "Hz", 10, 0, 5, 1}, \
        via(ParameterRoutes::lowCutFrequencyBox)) \
    ROW(inputLevel, "preq_level", -100, 100, 0, \
        {"Input level", "in", Unit::percent, 1, 0, TextRule::percent, Use::level}, \
        {"preq_Level", "%", 0, 0, 1, 9}, \
        via(ParameterRoutes::inputLevelBox)) \
    ROW(outputLevel, "post_level", -100, 100, 0, \
        {"Output level", "out", Unit::percent, 1, 0, TextRule::percent, Use::level}, \
        {"post_Level", "%", 0, 0, 1, 9}, \
        via(ParameterRoutes::outputLevelBox)) \
    ROW(decay, "r_Feedback", 0, 100, 0, \
        {"Decay", "decay", Unit::percent, 0.5, 50, TextRule::percent, Use::setting}, \
        {"", "%", 50, 50, 1, 0}, \
        via(ParameterRoutes::decayBox)) \
    ROW(tankInputGain, "r_InGain", 0, 100, 0, \
        {"Tank input gain", "r_InGain", Unit::percent, 1, 70, TextRule::percent, Use::setting}, \
        {"", "%", 70, 70, 1, 0}, \
        via(ParameterRoutes::tankInputGainToTank, ParameterRoutes::tankInputGainToDiffuser)) \
    ROW(modulationRate, "lfo1_rate", 0, 3, 0, \
        {"Modulation rate", "mod rate", Unit::hertz, 0.5, 0.2, TextRule::twoDecimals, \
            Use::setting}, \
        {"", "%", 0.2, 0.2, 1, 0}, \
        via(ParameterRoutes::modulationRateBox)) \
    ROW(damping, "r_Damp", 0, 100, 0, \
        {"Damping", "damping", Unit::percent, 1, 10, TextRule::percent, Use::setting}, \
        {"", "%", 20, 20, 1, 0}, \
        via(ParameterRoutes::dampingScaler)) \
    ROW(earlyShape, "apf_g", 0, 10, 0, \
        {"Early shape", "early shape", Unit::none, 1, 5, TextRule::twoDecimals, Use::setting}, \
        {"", "", 4, 4, 1, 0}, \
        via(ParameterRoutes::earlyShapeScaler)) \
    ROW(mix, "mix", 0, 100, 0, \
        {"Dry/wet mix", "mix", Unit::percent, 1, 50, TextRule::percent, Use::level}, \
        {"full_Mix", "%", 0, 0, 1, 6}, \
        via(ParameterRoutes::mixBox)) \
    ROW(preDelay, "pre_del", 0, 500, 0, \
        {"Pre-delay", "pre delay", Unit::milliseconds, 1, 20, TextRule::milliseconds, \
            Use::setting}, \
        {"", "", 20, 20, 2.25, 0}, \
        via(ParameterRoutes::preDelayBox)) \
    ROW(size, "Size", 0, 100, 0, \
        {"Size", "size", Unit::percent, 1, 50, TextRule::percent, Use::setting}, \
        {"", "", 45, 45, 1, 0}, \
        via(ParameterRoutes::sizeBox)) \
    ROW(highMidFrequency, "himidfq", 1000, 8000, 0, \
        {"High-mid frequency", "brightness", Unit::hertz, 0.5, 2000, TextRule::hertz, \
            Use::setting}, \
        {"HighMidFreq", "Hz", 1000, 0, 2.025, 5}, \
        via(ParameterRoutes::highMidFrequencyBox)) \
    ROW(highMidGain, "himid_lev", -18, 18, 0, \
        {"High-mid gain", "gain", Unit::decibels, 1, 10, TextRule::decibels, Use::setting}, \
        {"HighMid_lev", "db", 0, 0, 1, 6}, \
        via(ParameterRoutes::highMidGainBox)) \
    ROW(highCutFrequency, "high_cut", 1000, 16000, 0, \
        {"High-cut frequency", "high cut", Unit::hertz, 0.5, 8000, TextRule::hertz, \
            Use::setting}, \
        {"high_cut", "Hz", 1000, 0, 2.25, 7}, \
        via(ParameterRoutes::highCutFrequencyBox)) \
    ROW(modulationDepth, "lfo1_bw", 0, 2, 0, \
        {"Modulation depth", "mod amount", Unit::none, 0.8, 0.3, TextRule::twoDecimals, \
            Use::setting}, \
        {"", "", 0.3, 0.3, 1, 0}, \
        via(ParameterRoutes::modulationDepthBox)) \
    ROW(highMidQ, "himid_qf", 0.25, 5, 0, \
        {"High-mid Q", "qf", Unit::none, 1, 0.25, TextRule::twoDecimals, Use::setting}, \
        {"HighMid_qf", "q", 0.25, 0, 1, 6}, \
        via(ParameterRoutes::highMidQBox)) \
    ROW(decayReadout, "rt60_param", 0, 6907, 0, \
        {"Decay time read-out", "rt60_param", Unit::seconds, 1, 0, TextRule::twoDecimals, \
            Use::readOut}, \
        {"", "", 0, 0, 1, 0}, \
        via(ParameterRoutes::decayReadoutBox)) \
    ROW(bassCrossover, "xover", 100, 2000, 0, \
        {"Bass crossover", "bass freq", Unit::hertz, 0.5, 300, TextRule::hertz, Use::setting}, \
        {"XoverFreq", "Hz", 100, 0, 2.025, 5}, \
        via(ParameterRoutes::bassCrossoverBox)) \
    ROW(bassMultiplier, "bass_mult", 0.25, 2, 0, \
        {"Bass decay multiplier", "bass mult", Unit::factor, 1, 1, TextRule::twoDecimals, \
            Use::setting}, \
        {"", "x", 0.25, 0, 1, 0}, \
        via(ParameterRoutes::bassMultiplierBox)) \
    ROW(width, "width", 0, 200, 0, \
        {"Width", "width", Unit::percent, 1, 100, TextRule::percent, Use::setting}, \
        {"", "%", 100, 100, 1, 0}, \
        ramped(10)) \
    ROW(freeze, "freeze", 0, 1, 2, \
        {"Freeze", "freeze", Unit::none, 1, 0, TextRule::onOff, Use::level}, \
        {"", "On/Off", 0, 0, 1, 0}, \
        ramped(50))
// clang-format on

struct ParameterTable
{
    // The patch's parameter list, in row order.
    enum Index : std::size_t
    {
#define LUMASIL_PARAMETER_INDEX(role, ...) role,
        LUMASIL_PARAMETER_ROWS(LUMASIL_PARAMETER_INDEX)
#undef LUMASIL_PARAMETER_INDEX
    };

    static constexpr std::array rows = {
#define LUMASIL_PARAMETER_ROW(role, ...) ParameterDescription{role, #role, __VA_ARGS__},
        LUMASIL_PARAMETER_ROWS(LUMASIL_PARAMETER_ROW)
#undef LUMASIL_PARAMETER_ROW
    };

    static constexpr std::size_t count = rows.size();

    // Which rows wrote a preset file or a state: the table only grows, so its length is its
    // version.
    static constexpr int version = static_cast<int>(count);

    // Upper end of the decay-time read-out.
    static constexpr double decayReadoutMaximum = rows[decayReadout].max;

    // The orders of the parameters the plug-in was first released with, as hosts, sessions and
    // the patch's presets know them. Rows appended since follow these in row order (below).
    struct FirstRelease
    {
        // The VST3 order and the LV2 port order: LV2 sessions key automation on the port index.
        static constexpr std::array hostOrder = {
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
        // The order the patch's getPreset writes its keys and setPreset applies them. The tank
        // input gain is absent from both: the patch leaves it out of its presets.
        static constexpr std::array presetWriteOrder = {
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
        static constexpr std::array presetReadOrder = {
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
        static constexpr std::size_t count = hostOrder.size();
    };

    // The order in which hosts list the parameters: append new parameters, never reorder.
    static constexpr auto hostOrder =
        withAppendedRows<count, FirstRelease::count>(FirstRelease::hostOrder);
    // The patch's own preset keys, in the order getPreset writes them and setPreset applies them.
    static constexpr auto presetWriteOrder =
        withAppendedRows<count, FirstRelease::count>(FirstRelease::presetWriteOrder);
    static constexpr auto presetReadOrder =
        withAppendedRows<count, FirstRelease::count>(FirstRelease::presetReadOrder);
    static constexpr std::size_t presetSize = presetWriteOrder.size();

    static constexpr const ParameterDescription& row(std::size_t index)
    {
        return rows[index];
    }
    static constexpr bool isValid(std::size_t index)
    {
        return index < count;
    }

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

// How many of the rows before `index` take the generic path with a glide.
constexpr std::size_t rampedRowsBefore(std::size_t index)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < index; ++i)
        n += ParameterTable::rows[i].isRamped() ? 1 : 0;
    return n;
}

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
static_assert(ParameterTable::count >= ParameterTable::FirstRelease::count,
              "the parameters of the first release are never removed");
static_assert(ParameterTable::FirstRelease::presetWriteOrder.size() ==
                  ParameterTable::FirstRelease::presetReadOrder.size(),
              "the patch's presets write and read the same keys");
} // namespace ParameterTableChecks

} // namespace PatchEngine
