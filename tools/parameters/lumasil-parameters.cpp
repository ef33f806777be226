// Writes the parameter page of the docs from the parameter table: to standard output, or with
// --write FILE into that file. --lv2-units lists each parameter's LV2 unit, for the LV2
// description.
#include "patch/ParameterTable.h"
#include "tools/parameters/ParameterDocs.h"

#include <cstring>
#include <fstream>
#include <iostream>

namespace
{
const char* lv2Unit(PatchEngine::Unit unit)
{
    using PatchEngine::Unit;
    switch (unit)
    {
    case Unit::hertz:
        return "hz";
    case Unit::percent:
        return "pc";
    case Unit::milliseconds:
        return "ms";
    case Unit::seconds:
        return "s";
    case Unit::decibels:
        return "db";
    case Unit::factor:
        return "coef";
    case Unit::none:
        break;
    }
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--lv2-units") == 0)
    {
        using PatchEngine::ParameterTable;
        for (const auto& row : ParameterTable::rows)
            if (const char* unit = lv2Unit(row.host.unit))
                std::cout << row.id << " " << unit << "\n";
        return 0;
    }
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
    std::cerr << "usage: lumasil-parameters [--write FILE | --lv2-units]\n";
    return 2;
}
