/*
 * Gives the tests what they need of Windows: UTF-8 text is turned into UTF-16 for the wide system
 * calls and back, folders are named from the process id and tick count, the environment goes
 * through _wgetenv and _wputenv_s, no special files are made, and a file is kept from readers by a
 * handle that is held open without sharing.
 */
#include "tests/support/TestPlatform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace TestSupport
{
namespace
{
std::wstring wide(const std::string& utf8)
{
    // With -1 as the length, the count includes the terminating null, so "abc" gives 4; the string
    // is sized for it and the resize drops it again, and a failed conversion gives a length of 0,
    // a size of 1 and an empty result.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), length);
    text.resize(text.size() - 1);
    return text;
}

std::string utf8(const wchar_t* text)
{
    // As in wide: the count includes the null, which the resize takes off.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    result.resize(result.size() - 1);
    return result;
}
} // namespace

const char* const configHomeVariable = "APPDATA";

std::string makeTemporaryFolder(const std::string& prefix)
{
    namespace fs = std::filesystem;
    const auto base = fs::temp_directory_path();
    for (unsigned attempt = 0; attempt < 1000; ++attempt)
    {
        // The attempt is added to the tick count so that each retry within one tick tries a new
        // name; CreateDirectoryW fails on a name that already exists, so a success is always a new
        // folder, and after 1000 failures the function throws.
        const auto name = prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
                          std::to_string(::GetTickCount() + attempt);
        const auto folder = base / fs::u8path(name);
        if (::CreateDirectoryW(folder.wstring().c_str(), nullptr))
            return folder.u8string();
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.u8string());
}

std::optional<std::string> environment(const char* name)
{
    if (const wchar_t* value = ::_wgetenv(wide(name).c_str()))
        return utf8(value);
    return std::nullopt;
}

void setEnvironment(const char* name, const std::string& value)
{
    ::_wputenv_s(wide(name).c_str(), wide(value).c_str());
}

void unsetEnvironment(const char* name)
{
    // An empty value removes the variable.
    ::_wputenv_s(wide(name).c_str(), L"");
}

std::vector<SpecialFile> makeSpecialFiles(const std::string&, const std::string&)
{
    // Symbolic links need a privilege that a user seldom has, and Windows names neither FIFOs
    // nor devices inside a folder.
    return {};
}

std::shared_ptr<void> denyReading(const std::string& path)
{
    // Held open without sharing: nobody else can open it meanwhile.
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The open fails when the file is missing or already open elsewhere, and then nothing is held.
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    // The handle itself is the held object; releasing the last copy closes it, and the file can be
    // opened again.
    return std::shared_ptr<void>(file, [](void* handle) { ::CloseHandle(handle); });
}
} // namespace TestSupport
