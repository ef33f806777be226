/*
 * On Windows the arguments are rebuilt from the wide command line and converted to UTF-8, and
 * standard output and error are switched to binary mode.
 */
#include "tools/native/Console.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace Console
{
std::vector<std::string> arguments(int, char*[])
{
    // The narrow arguments are in the system's code page, which cannot hold every file name;
    // the wide ones can.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide != nullptr && i < count; ++i)
    {
        // This first call only measures the string. With an input length of -1, the length
        // includes the terminating null, which resize removes below.
        const int length =
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), length, nullptr, nullptr);
        arg.resize(arg.size() - 1);
        args.push_back(std::move(arg));
    }
    ::LocalFree(wide);
    return args;
}

bool errorIsTerminal()
{
    return ::_isatty(::_fileno(stderr)) != 0;
}

void writeBytes()
{
    // Flushed first, so text already buffered goes out under the mode it was written for.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}
} // namespace Console
