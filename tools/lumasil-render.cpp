// lumasil-render: renders an audio file through the Lumasil processor.
#include "tools/render/Renderer.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return runRenderer(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
