#pragma once

#include "patch/ParameterTable.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace PresetSettings
{
using Table = PatchEngine::ParameterTable;

constexpr std::size_t countSettings()
{
    std::size_t n = 0;
    for (const auto index : Table::hostOrder)
        n += Table::row(index).setByPresets() ? 1 : 0;
    return n;
}

constexpr std::size_t count = countSettings();

// The parameters a preset sets, in the order hosts list them.
constexpr std::array<Table::Index, count> indices()
{
    std::array<Table::Index, count> result{};
    std::size_t n = 0;
    for (const auto index : Table::hostOrder)
        if (Table::row(index).setByPresets())
            result[n++] = index;
    return result;
}
} // namespace PresetSettings

// A sound: a value for every parameter that presets set, never a level or the read-out, so that
// loading one leaves the mix and the levels where the user put them. Plain data, without JUCE:
// the plug-in, the renderer and the tests read the same files.
struct Preset
{
    using Table = PatchEngine::ParameterTable;

    static constexpr std::size_t settingCount = PresetSettings::count;
    // The parameters a preset sets, in the order hosts list them.
    static constexpr std::array<Table::Index, settingCount> settings = PresetSettings::indices();

    // What a sound was designed to, measured on the impulse response (wet, 48 kHz): broadband
    // T30 and EDT in seconds, bass ratio T30(125 Hz) / T30(1 kHz), treble ratio
    // T30(4 kHz) / T30(1 kHz). Factory presets carry them; the plug-in does not use them.
    struct Targets
    {
        std::optional<double> t30;
        std::optional<double> edt;
        std::optional<double> bass;
        std::optional<double> treble;
    };

    std::string name;
    std::string category;
    std::array<double, settingCount> values{}; // in the order of `settings`
    Targets target;

    // The value this preset gives a parameter that presets set.
    double value(Table::Index index) const;
    void setValue(Table::Index index, double value);

    // The plug-in's own defaults.
    static Preset defaults(std::string name, std::string category);
};

// The text of a preset file: one "key = value" per line, '#' starting a comment line. The keys
// are "version" (the ParameterTable::version that wrote the file), "name", "category", the saved
// identifier of each parameter presets set, and the optional "target.t30", "target.edt",
// "target.bass" and "target.treble". A parameter the file leaves out takes its default, so files
// from before a parameter existed still load; a file without a version is read as one from the
// first table. A file from a later table may name parameters this build does not know: those lines
// are passed over. A designer edits these files by hand, so parsing names the line and what is
// wrong with it.
namespace PresetText
{
// A file is refused beyond this size, long before it is read: a preset is a few hundred bytes.
constexpr std::size_t maxBytes = 64 * 1024;
// A name or a category longer than this is not a label a menu can show.
constexpr std::size_t maxLabelBytes = 64;

struct Parsed
{
    std::optional<Preset> preset;
    std::string error; // set when there is no preset
};

Parsed parse(std::string_view text);
std::string write(const Preset& preset);
// The shortest text that reads back as the same single-precision value (host values are floats).
std::string formatValue(double value);
} // namespace PresetText
