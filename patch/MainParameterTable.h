#pragma once

#include <array>
#include <cstddef>

namespace PatchEngine
{

// One row of the main patcher's flat parameter list. The identifier doubles as
// the parameter name; the display name is a separate (often empty) label.
struct MainParameterRow
{
    const char* id;
    const char* displayName;
    const char* unit;
    double min;
    double max;
    double initial;  // value after the start-up bangs
    double stored;   // raw value held before the start-up bangs arrive
    double exponent; // shape of the normalisation curve
    int steps;       // 0 continuous, 2 for the on/off switch
    int startupPriority;
};

// The twenty parameters of the reverb patch and the pure functions over them:
// the normalisation curves and the clamp. Safe to call from any thread.
class MainParameterTable
{
public:
    static constexpr std::size_t count = 20;
    // Upper end of the decay-time read-out (rt60_param).
    static constexpr double decayReadoutMaximum = 6907;

    enum Index : std::size_t
    {
        lowcut = 0,
        low_cut,
        preq_level,
        post_level,
        r_Feedback,
        r_InGain,
        lfo1_rate,
        r_Damp,
        apf_g,
        mix,
        pre_del,
        Size,
        himidfq,
        himid_lev,
        high_cut,
        lfo1_bw,
        himid_qf,
        rt60_param,
        xover,
        bass_mult,
    };

    static const MainParameterRow& row(std::size_t index) { return rows[index]; }
    static bool isValid(std::size_t index) { return index < count; }

    // Clamp to the range; the switch is rounded to 0 or 1 (halves away from zero).
    // A NaN passes through unchanged so that callers can reject it.
    static double constrain(std::size_t index, double value);
    // Plain clamp; a NaN passes through.
    static double clamp(double value, double lo, double hi)
    {
        if (value < lo)
            return lo;
        if (value > hi)
            return hi;
        return value;
    }
    static double toNormalized(std::size_t index, double value);
    static double fromNormalized(std::size_t index, double normalized);

    // Preset keys in the order getPreset writes them and setPreset applies them.
    // r_InGain is deliberately absent from both: it is not part of a preset.
    static constexpr std::size_t presetSize = count - 1;
    static const std::array<std::size_t, presetSize> presetWriteOrder;
    static const std::array<std::size_t, presetSize> presetReadOrder;

private:
    static const std::array<MainParameterRow, count> rows;
};

} // namespace PatchEngine
