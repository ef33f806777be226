/*
 * Holds the rows of the reverb's main parameter list, two key orders for presets, and the mappings
 * between a value, its clamped form and its normalised 0..1 position. A value is clamped to its
 * row's range first. The exponent bends the curve: toNormalized takes the exponent-th root and
 * fromNormalized raises to the exponent, so the two undo each other within the range. The two-step
 * switch is rounded to a whole value. An index past the table passes the value through unchanged.
 */
#include "patch/MainParameterTable.h"

#include <algorithm>
#include <cmath>

namespace PatchEngine
{

// Several parameters are stored as 0 before start-up although their minimum is
// higher; the start-up bang clamps them to the minimum, which is their initial value.
const std::array<MainParameterRow, MainParameterTable::count> MainParameterTable::rows = {{
    // id, display name, unit, min, max, initial, stored, exponent, steps, start-up priority
    {"lowcut", "preq_LowCut", "On/Off", 0, 1, 0, 0, 1, 2, 1},
    {"low_cut", "LowCut", "Hz", 10, 800, 10, 0, 5, 0, 1},
    {"preq_level", "preq_Level", "%", -100, 100, 0, 0, 1, 0, 9},
    {"post_level", "post_Level", "%", -100, 100, 0, 0, 1, 0, 9},
    {"r_Feedback", "", "%", 0, 100, 50, 50, 1, 0, 0},
    {"r_InGain", "", "%", 0, 100, 70, 70, 1, 0, 0},
    {"lfo1_rate", "", "%", 0, 3, 0.2, 0.2, 1, 0, 0},
    {"r_Damp", "", "%", 0, 100, 20, 20, 1, 0, 0},
    {"apf_g", "", "", 0, 10, 4, 4, 1, 0, 0},
    {"mix", "full_Mix", "%", 0, 100, 0, 0, 1, 0, 6},
    {"pre_del", "", "", 0, 500, 20, 20, 2.25, 0, 0},
    {"Size", "", "", 0, 100, 45, 45, 1, 0, 0},
    {"himidfq", "HighMidFreq", "Hz", 1000, 8000, 1000, 0, 2.025, 0, 5},
    {"himid_lev", "HighMid_lev", "db", -18, 18, 0, 0, 1, 0, 6},
    {"high_cut", "high_cut", "Hz", 1000, 16000, 1000, 0, 2.25, 0, 7},
    {"lfo1_bw", "", "", 0, 2, 0.3, 0.3, 1, 0, 0},
    {"himid_qf", "HighMid_qf", "q", 0.25, 5, 0.25, 0, 1, 0, 6},
    {"rt60_param", "", "", 0, MainParameterTable::decayReadoutMaximum, 0, 0, 1, 0, 0},
    {"xover", "XoverFreq", "Hz", 100, 2000, 100, 0, 2.025, 0, 5},
    {"bass_mult", "", "x", 0.25, 2, 0.25, 0, 1, 0, 0},
}};

using P = MainParameterTable;

// The order getPreset writes keys in; it has 19 of the 20 rows, without r_InGain.
const std::array<std::size_t, MainParameterTable::presetSize> MainParameterTable::presetWriteOrder =
    {
        P::pre_del,  P::apf_g,      P::Size,     P::lowcut,     P::preq_level,
        P::mix,      P::low_cut,    P::himidfq,  P::post_level, P::himid_lev,
        P::high_cut, P::lfo1_bw,    P::himid_qf, P::r_Feedback, P::lfo1_rate,
        P::r_Damp,   P::rt60_param, P::xover,    P::bass_mult,
};

// Rows are applied in ascending start-up priority: the nine with priority 0 first (pre_del through
// bass_mult), then 1, 5, 6, 7 and 9, as in the table's last column.
const std::array<std::size_t, MainParameterTable::presetSize> MainParameterTable::presetReadOrder =
    {
        P::pre_del,   P::apf_g,    P::Size,       P::lfo1_bw,    P::r_Feedback,
        P::lfo1_rate, P::r_Damp,   P::rt60_param, P::bass_mult,  P::lowcut,
        P::low_cut,   P::himidfq,  P::xover,      P::mix,        P::himid_lev,
        P::himid_qf,  P::high_cut, P::preq_level, P::post_level,
};

double MainParameterTable::constrain(std::size_t index, double value)
{
    if (!isValid(index))
        return value;
    const auto& s = rows[index];
    double v = clamp(value, s.min, s.max);
    // Only the on/off row has two steps; for example, lowcut 0.4 becomes 0, while low_cut 5 only
    // clamps to 10.
    if (s.steps == 2)
        v = std::round(v);
    return v;
}

// Example: pre_del at 250 over 0..500 gives n = 0.5, and with exponent 2.25 that becomes exp(ln
// 0.5 / 2.25), about 0.735.
double MainParameterTable::toNormalized(std::size_t index, double value)
{
    if (!isValid(index))
        return value;
    const auto& s = rows[index];
    double n = (clamp(value, s.min, s.max) - s.min) / (s.max - s.min);
    // A NaN passes the clamp, since both comparisons are false, and is returned as is.
    if (std::isnan(n))
        return n;
    // Zero stays zero because its log would be minus infinity; the 1e-10 floor guards the log for
    // tiny positive values.
    if (s.exponent != 1 && n != 0)
        n = std::exp(std::log(std::max(1e-10, n)) / s.exponent);
    // For the switch the normalised position is rounded too, so it is only ever 0 or 1.
    if (s.steps == 2)
        n = std::round(n);
    return n;
}

// Example: himidfq at n = 0.5 with exponent 2.025 gives 0.5^2.025, about 0.2457, so v = 1000 +
// 7000 × 0.2457, about 2720 Hz.
double MainParameterTable::fromNormalized(std::size_t index, double normalized)
{
    if (!isValid(index))
        return normalized;
    const auto& s = rows[index];
    double n = clamp(normalized, 0, 1);
    if (std::isnan(n))
        return n;
    if (s.exponent != 1 && n != 0)
        n = std::exp(std::log(std::max(1e-10, n)) * s.exponent);
    double v = s.min + (s.max - s.min) * n;
    if (s.steps == 2)
        v = std::round(v);
    return v;
}

} // namespace PatchEngine
