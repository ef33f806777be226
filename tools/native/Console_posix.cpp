/*
 * On POSIX the arguments pass through unchanged and writeBytes has nothing to do.
 */
#include "tools/native/Console.h"

#include <unistd.h>

namespace Console
{
std::vector<std::string> arguments(int argc, char* argv[])
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool errorIsTerminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}

void writeBytes() {}
} // namespace Console
