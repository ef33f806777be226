#pragma once

#include "tools/render/MeasuredResponse.h"
#include "tools/render/PresetChoice.h"

#include <optional>
#include <string>
#include <vector>

// What was measured on each preset's impulse response, as --list-presets prints it and as
// docs/presets.md shows it.
namespace PresetTable
{
// Broadband T30 of a response, and the ratios of the octave bands' T30: 125 Hz over 1 kHz (bass)
// and 4 kHz over 1 kHz (treble).
std::optional<double> t30(const MeasuredResponse& response);
std::optional<double> bassRatio(const MeasuredResponse& response);
std::optional<double> trebleRatio(const MeasuredResponse& response);

// One line per preset: its name, category and T30.
std::string listing(const std::vector<ChosenPreset>& presets,
                    const std::vector<MeasuredResponse>& responses);

// The docs page: every preset with its targets and its measured figures, in the bank's order.
std::string markdown(const std::vector<ChosenPreset>& presets,
                     const std::vector<MeasuredResponse>& responses);
} // namespace PresetTable
