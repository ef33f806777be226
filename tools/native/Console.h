#pragma once

// What a command-line tool needs of the platform's console: its arguments in UTF-8, whether
// standard error is a terminal, and standard output written as bytes, so that its text is the
// same on every platform.

#include <string>
#include <vector>

namespace Console
{
// The arguments after the program's name, UTF-8 encoded.
std::vector<std::string> arguments(int argc, char* argv[]);

bool errorIsTerminal();

// From now on "\n" reaches standard output and standard error as it is (Windows' text mode
// would write "\r\n").
void writeBytes();
} // namespace Console
