#pragma once

#include "processor/Preset.h"

#include <string>
#include <vector>

// Presets the user saved: files in the factory presets' format, one per preset, in
// $XDG_CONFIG_HOME/Lumasil/Presets (~/.config/Lumasil/Presets without it) on Linux and in
// %APPDATA%\Lumasil\Presets on Windows; paths are UTF-8. Anything may turn up
// in that folder: a file is read whole, within a size limit, without ever waiting on it (a FIFO,
// a device), and parsed before anything else sees it. A file that is not a sound preset is
// skipped with the reason.
namespace UserPresets
{
constexpr const char* extension = ".preset";
// What a preset saved from the plug-in is filed under.
constexpr const char* category = "User";

struct Entry
{
    std::string path;
    Preset preset;
};

struct Skipped
{
    std::string file; // the file's name within the folder
    std::string reason;
};

struct Listing
{
    std::vector<Entry> presets; // by name, ignoring case
    std::vector<Skipped> skipped;
};

std::string folder();

// Every "*.preset" file in the folder; a missing folder holds none. Hidden files are left out.
Listing scan(const std::string& folder);

// One file, read and parsed; the error says why there is no preset.
PresetText::Parsed read(const std::string& path);

// The file a preset of this name is saved as: the name with the characters a file name cannot
// hold replaced.
std::string pathFor(const std::string& folder, const std::string& name);

// Writes the preset to pathFor(folder, its name), creating the folder, replacing a file of that
// name. The text goes to a hidden file first and is moved into place in one step, so that no
// reader ever sees half of it. Returns an error, or nothing.
std::string save(const std::string& folder, const Preset& preset);

// Returns an error, or nothing.
std::string remove(const std::string& path);
} // namespace UserPresets
