#pragma once

// Requests to quit that come from outside the window: a terminal's Ctrl+C, a desktop session or
// a console closing. Each sets a flag that the program's message thread polls, so that it quits
// as the window's close button does, keeping its settings.

#include <atomic>

namespace QuitRequests
{
// From now on those requests set `requested` instead of ending the program.
void install(std::atomic<bool>& requested);

// The settings are written: a request that must hold the program until then (a console closing
// on Windows, which ends the program once its handler returns) may let it go.
void settingsSaved();
} // namespace QuitRequests
