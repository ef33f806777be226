// lumasil-render: renders an audio file through the Lumasil processor.
#include "tools/native/Console.h"
#include "tools/render/Renderer.h"

#include <iostream>

int main(int argc, char* argv[])
{
    Console::writeBytes();
    return runRenderer(Console::arguments(argc, argv), std::cout, std::cerr,
                       Console::errorIsTerminal());
}
