#pragma once

#include <cstddef>

// The factory preset files as they are under resources/presets/, embedded at build time in the
// order of their file names (cmake/EmbedPresets.cmake writes the definitions).
namespace FactoryPresetFiles
{
struct File
{
    const char* name; // the file's name, for messages
    const char* text;
    std::size_t size;
};

extern const File files[];
extern const std::size_t count;
} // namespace FactoryPresetFiles
