#pragma once

#include "processor/Preset.h"
#include "processor/UserPresets.h"

#include <string>
#include <vector>

// A preset as the renderer's command line names it: one of the factory bank, one of the user's,
// or a preset file given by its path.
struct ChosenPreset
{
    Preset preset;
    int program = -1; // its place in the factory bank; -1 for a user preset or a file
    std::string file; // where it was read from; empty for a factory preset
};

namespace PresetChoice
{
// The preset of that name (exactly, else ignoring case when only one matches) or in that file.
// Throws RenderError naming the nearest preset when there is none, or why the file is no preset.
ChosenPreset find(const std::string& nameOrPath);

// The factory bank in its order, then the user's presets; the user's files that are not presets
// are added to `skipped`.
std::vector<ChosenPreset> all(std::vector<UserPresets::Skipped>& skipped);
} // namespace PresetChoice
