// Writes the parameter page of the docs from the parameter table: to standard output, or with
// --write FILE into that file.
#include "tools/parameters/ParameterDocs.h"

#include <cstring>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    const std::string page = parameterDocs();
    if (argc == 1)
    {
        std::cout << page;
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0)
    {
        std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
        file << page;
        if (file.good())
            return 0;
        std::cerr << "lumasil-parameters: cannot write " << argv[2] << "\n";
        return 1;
    }
    std::cerr << "usage: lumasil-parameters [--write FILE]\n";
    return 2;
}
