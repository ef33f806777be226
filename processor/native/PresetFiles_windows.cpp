/*
 * Implements PresetFiles with Win32 calls. Each UTF-8 path is widened before a call, and system
 * errors come back as UTF-8 text without trailing line breaks or a full stop. configHome prefers
 * an absolute %APPDATA% and falls back to the roaming application-data known folder. readRegular
 * opens a path, then checks the handle it got before reading at most one byte past the limit.
 * replace writes and flushes a hidden temporary named after the process, then moves it over the
 * target; a failed write or move deletes the temporary, and Handle closes what was opened on every
 * return.
 */
#include "processor/native/PresetFiles.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <cwctype>
#include <memory>

namespace
{
std::wstring wide(const std::string& utf8)
{
    // The first call asks only for the length in wide characters and the second fills the buffer.
    // The explicit byte count means no terminator is converted. An empty input, or one the call
    // rejects, gives an empty string.
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                              length);
    return text;
}

std::string utf8(const wchar_t* text)
{
    // With a length of -1 the count includes the terminating null, so 1 means an empty string. The
    // terminator that the second call writes is cut off by the resize below.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string result(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(length - 1));
    return result;
}

std::string systemError(DWORD error)
{
    wchar_t* message = nullptr;
    const auto length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call allocate the text itself, which is why the
    // address of the pointer is passed cast as the buffer and why it is freed with LocalFree. With
    // no message for the code, the bare code is shown after "error ".
    std::string text = length > 0 ? utf8(message) : "error " + std::to_string(error);
    ::LocalFree(message);
    // System messages end in a full stop and a line break, which would sit oddly in the middle of
    // the caller's "cannot write ...: " text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    return text;
}

// An absolute path: a drive's root or a network share.
bool isAbsolute(const wchar_t* path)
{
    // Only a drive root such as "C:\" or "C:/" and a "\\" share prefix count; a drive-relative
    // "C:folder" does not. The short-circuit checks never read past a terminator: an empty string
    // fails at its first character.
    return (std::iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           (path[0] == L'\\' && path[1] == L'\\');
}

// Closes the handle on every way out.
struct Handle
{
    HANDLE handle;
    // Skips INVALID_HANDLE_VALUE, which a failed CreateFileW returns and which replace stores
    // after closing the handle itself, so no handle is closed twice.
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};
} // namespace

namespace PresetFiles
{
const char separator = '\\';

std::string configHome()
{
    // A relative or missing APPDATA is ignored in favour of the known folder.
    if (const wchar_t* appData = ::_wgetenv(L"APPDATA"); appData != nullptr && isAbsolute(appData))
        return utf8(appData);
    wchar_t* known = nullptr;
    std::string folder;
    // If the known folder cannot be found, the result stays an empty string.
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known) == S_OK)
        folder = utf8(known);
    ::CoTaskMemFree(known);
    return folder;
}

Contents readRegular(const std::string& path, std::size_t maxBytes)
{
    Contents result;
    // Opening never waits on a pipe or a device; what was opened is then checked, not the name.
    Handle file{::CreateFileW(
        wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE)
    {
        result.error = "cannot be read: " + systemError(::GetLastError());
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // GetFileType turns away pipes, consoles and character devices, and the attribute test turns
    // away directories, before any byte is read.
    if (::GetFileType(file.handle) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        result.error = "not a regular file";
        return result;
    }
    std::string text(maxBytes + 1, '\0');
    std::size_t length = 0;
    while (length < text.size())
    {
        DWORD got = 0;
        if (!::ReadFile(file.handle, text.data() + length, static_cast<DWORD>(text.size() - length),
                        &got, nullptr))
        {
            result.error = "cannot be read: " + systemError(::GetLastError());
            return result;
        }
        // ReadFile succeeding with zero bytes is end of file.
        if (got == 0)
            break;
        length += got;
    }
    text.resize(length);
    result.text = std::move(text);
    return result;
}

std::string replace(const std::string& folder, const std::string& target, const std::string& text)
{
    const auto temporary =
        folder + separator + ".saving-" + std::to_string(::GetCurrentProcessId()) + ".preset";
    const auto temporaryName = wide(temporary);
    {
        // Share mode 0 keeps anyone else from opening the temporary while it is written.
        // CREATE_ALWAYS empties a temporary left over from an earlier attempt.
        Handle file{::CreateFileW(temporaryName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (file.handle == INVALID_HANDLE_VALUE)
            return "cannot write " + temporary + ": " + systemError(::GetLastError());
        std::size_t written = 0;
        while (written < text.size())
        {
            DWORD put = 0;
            // A write that succeeds but takes no bytes counts as a failure, so the loop cannot go
            // round forever.
            if (!::WriteFile(file.handle, text.data() + written,
                             static_cast<DWORD>(text.size() - written), &put, nullptr) ||
                put == 0)
            {
                const auto why = systemError(::GetLastError());
                ::CloseHandle(file.handle);
                // The handle was opened with no delete sharing, so it must be closed before
                // DeleteFileW can remove the file. It is then marked closed so the destructor
                // leaves it alone.
                file.handle = INVALID_HANDLE_VALUE;
                ::DeleteFileW(temporaryName.c_str());
                return "cannot write " + temporary + ": " + why;
            }
            written += put;
        }
        // On disk before it takes the old file's place, so that a crash cannot leave the name
        // pointing at a file whose data never arrived.
        ::FlushFileBuffers(file.handle);
    }
    // One step: a reader sees the old file or the new one, never a mix or none.
    if (!::MoveFileExW(temporaryName.c_str(), wide(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        // The temporary is deleted so that a failed move leaves no hidden file in the folder.
        const auto why = systemError(::GetLastError());
        ::DeleteFileW(temporaryName.c_str());
        return "cannot write " + target + ": " + why;
    }
    return {};
}

std::string remove(const std::string& path)
{
    if (!::DeleteFileW(wide(path).c_str()))
        return "cannot delete " + path + ": " + systemError(::GetLastError());
    return {};
}
} // namespace PresetFiles
