#pragma once

// The platform's dynamic loader, as the external-module loader needs it: open a library by path,
// look up a function by name, close it.

#include <string>

namespace PatchEngine::DynamicLibrary
{
using Function = void (*)();

// The library at exactly `path` (UTF-8), its own dependencies resolved; null when it cannot be
// opened. Symbols stay local to it.
void* open(const std::string& path);
Function symbol(void* library, const char* name);
void close(void* library);
} // namespace PatchEngine::DynamicLibrary
