#include "tools/render/PresetTable.h"

#include <cstdio>
#include <sstream>

namespace
{
using Table = PatchEngine::ParameterTable;

std::optional<double> bandT30(const MeasuredResponse& response, double centreHz)
{
    for (const auto& band : response.analysis.bands)
        if (band.centreHz == centreHz && band.usable)
            return band.t30;
    return std::nullopt;
}

std::optional<double> ratio(const std::optional<double>& over, const std::optional<double>& under)
{
    if (!over || !under || *under <= 0.0)
        return std::nullopt;
    return *over / *under;
}

// A figure with `decimals` places, "n/m" when it could not be measured.
std::string figure(const std::optional<double>& value, int decimals, bool sign = false)
{
    if (!value)
        return "n/m";
    char text[32];
    std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, *value);
    return text;
}

// A target, "-" for none.
std::string target(const std::optional<double>& value)
{
    return value ? figure(value, 2) : "-";
}

std::optional<double> monoChange(const MeasuredResponse& response)
{
    const auto& db = response.stereo.monoChangeDb;
    // A sum that cancels has no level to print; no preset comes near it.
    if (!db || *db <= DecayAnalysis::floorDb)
        return std::nullopt;
    return db;
}

const char* const header = R"(# Presets

Written by `lumasil-render --list-presets --table docs/presets.md` (build target `preset-docs`);
do not edit by hand. A test renders every preset again and fails when a figure here is off by
more than 5 %.

The factory bank in the order hosts list it (`#` is the program number). Every figure is measured
on the preset's impulse response, wet only (mix 100 %), at 48 kHz, as `lumasil-render --impulse`
measures it:

- **T30**: the broadband reverberation time, from the decay between -5 and -35 dB.
- **EDT**: the early decay time, from the first 10 dB. The input diffusion builds up for a
  while, so at short settings it is longer than T30.
- **Bass** and **Treble**: T30 at 125 Hz and at 4 kHz over T30 at 1 kHz. A hall's bass rings
  longer (above 1), its treble dies sooner (below 1); a plate stays bright (near 1).
- **Target**: what the preset was designed to; "-" where its colour was left free.
- **Pre-delay**: the preset's own setting.
- **Read-out**: the decay time the editor shows beside the controls.
- **IACC early** and **IACC late**: how alike the two channels are in the first 80 ms and after
  (1: one source in the middle, 0: as wide as can be).
- **Mono**: the level of the mono sum (L+R)/2 against the stereo level; about -3 dB for
  unrelated channels, 0 for identical ones.

Each preset sets the sound only: the mix and the input and output levels stay where they are.

| # | Preset | Category | T30 s | target | EDT s | target | Bass | target | Treble | target | Pre-delay ms | Read-out s | IACC early | IACC late | Mono dB |
|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|
)";
} // namespace

namespace PresetTable
{
std::optional<double> t30(const MeasuredResponse& response)
{
    if (response.analysis.bands.empty())
        return std::nullopt;
    return response.analysis.bands.front().t30;
}

std::optional<double> bassRatio(const MeasuredResponse& response)
{
    return ratio(bandT30(response, 125.0), bandT30(response, 1000.0));
}

std::optional<double> trebleRatio(const MeasuredResponse& response)
{
    return ratio(bandT30(response, 4000.0), bandT30(response, 1000.0));
}

std::string listing(const std::vector<ChosenPreset>& presets,
                    const std::vector<MeasuredResponse>& responses)
{
    std::ostringstream out;
    char line[256];
    std::snprintf(line, sizeof line, "%-4s %-24s %-16s %s\n", "#", "preset", "category", "T30");
    out << line;
    for (std::size_t i = 0; i < presets.size() && i < responses.size(); ++i)
    {
        const auto& chosen = presets[i];
        const std::string number = chosen.program >= 0 ? std::to_string(chosen.program) : "user";
        std::snprintf(line, sizeof line, "%-4s %-24s %-16s %s\n", number.c_str(),
                      chosen.preset.name.c_str(), chosen.preset.category.c_str(),
                      DecayAnalysis::formatSeconds(t30(responses[i])).c_str());
        out << line;
    }
    return out.str();
}

std::string markdown(const std::vector<ChosenPreset>& presets,
                     const std::vector<MeasuredResponse>& responses)
{
    std::string page = header;
    for (std::size_t i = 0; i < presets.size() && i < responses.size(); ++i)
    {
        const auto& chosen = presets[i];
        if (chosen.program < 0)
            continue;
        const auto& preset = chosen.preset;
        const auto& response = responses[i];
        const auto edt = response.analysis.bands.empty() ? std::optional<double>()
                                                         : response.analysis.bands.front().edt;
        page += "| " + std::to_string(chosen.program) + " | " + preset.name + " | " +
                preset.category + " | " + figure(t30(response), 2) + " | " +
                target(preset.target.t30) + " | " + figure(edt, 2) + " | " +
                target(preset.target.edt) + " | " + figure(bassRatio(response), 2) + " | " +
                target(preset.target.bass) + " | " + figure(trebleRatio(response), 2) + " | " +
                target(preset.target.treble) + " | " + figure(preset.value(Table::preDelay), 0) +
                " | " + figure(response.readout, 2) + " | " + figure(response.stereo.iaccEarly, 2) +
                " | " + figure(response.stereo.iaccLate, 2) + " | " +
                figure(monoChange(response), 1, true) + " |\n";
    }
    return page;
}
} // namespace PresetTable
