/*
 * Implements the loader with dlopen, resolving every symbol at open time and exporting none;
 * failures return null.
 */
#include "engine/native/DynamicLibrary.h"

#include <dlfcn.h>

namespace PatchEngine::DynamicLibrary
{
void* open(const std::string& path)
{
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

Function symbol(void* library, const char* name)
{
    return reinterpret_cast<Function>(::dlsym(library, name));
}

void close(void* library)
{
    ::dlclose(library);
}
} // namespace PatchEngine::DynamicLibrary
