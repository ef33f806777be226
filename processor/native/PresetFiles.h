#pragma once

// What the user presets need of the platform's file system: where the user's settings live,
// reading a file that may be anything without waiting on it, and replacing a file so that no
// reader ever sees half of it. Paths are UTF-8 on every platform.

#include <cstddef>
#include <string>

namespace PresetFiles
{
// Between a folder and a name within it.
extern const char separator;

// The folder the user's settings go in: an absolute $XDG_CONFIG_HOME, else ~/.config (Linux);
// an absolute %APPDATA%, else the roaming application-data folder (Windows).
std::string configHome();

struct Contents
{
    std::string text;
    std::string error; // why there is no text: "cannot be read: ...", "not a regular file"
};

// The first `maxBytes` + 1 bytes of a regular file (so that a longer one shows), read without
// waiting on it (a FIFO, a device) and checked as what was opened, not as a name that may have
// changed in between.
Contents readRegular(const std::string& path, std::size_t maxBytes);

// Writes `text` to a hidden file in `folder`, then puts it in the place of `target` (replacing a
// file of that name) in one step. Returns an error, or nothing.
std::string replace(const std::string& folder, const std::string& target, const std::string& text);

// Returns an error, or nothing.
std::string remove(const std::string& path);
} // namespace PresetFiles
