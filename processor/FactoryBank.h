#pragma once

#include "processor/Preset.h"

#include <string_view>
#include <vector>

// The presets that come with the plug-in: its defaults first, then the files under
// resources/presets/ in the order of their file names, embedded at build time. Hosts and saved
// sessions refer to a program by its place in this list: new presets go at the end.
namespace FactoryBank
{
constexpr const char* defaultsName = "Default Settings";
constexpr const char* defaultsCategory = "Default";

const std::vector<Preset>& presets();
// The place of the preset of that name, or -1.
int find(std::string_view name);
} // namespace FactoryBank
