#include "engine/native/DynamicLibrary.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace PatchEngine::DynamicLibrary
{
namespace
{
std::wstring wide(const std::string& utf8)
{
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                             static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          text.data(), length);
    return text;
}
} // namespace

void* open(const std::string& path)
{
    if (path.empty())
        return nullptr;
    auto file = wide(path);
    if (file.empty())
        return nullptr;
    // The loader adds ".dll" to a file name without an extension; a trailing dot asks for the
    // name exactly as given, as dlopen takes it.
    const auto nameStart = file.find_last_of(L"/\\");
    const auto name = file.substr(nameStart == std::wstring::npos ? 0 : nameStart + 1);
    if (name.find(L'.') == std::wstring::npos)
        file += L'.';
    // The library's own folder is searched for its dependencies, not the program's.
    const auto flags = nameStart == std::wstring::npos ? 0u : LOAD_WITH_ALTERED_SEARCH_PATH;
    for (auto& c : file)
        if (c == L'/')
            c = L'\\';
    return ::LoadLibraryExW(file.c_str(), nullptr, flags);
}

Function symbol(void* library, const char* name)
{
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name)));
}

void close(void* library)
{
    ::FreeLibrary(static_cast<HMODULE>(library));
}
} // namespace PatchEngine::DynamicLibrary
