#include "tools/parameters/ParameterDocs.h"

#include "patch/ParameterTable.h"

#include <sstream>

namespace
{
using PatchEngine::ParameterDescription;
using PatchEngine::ParameterTable;
using PatchEngine::Use;

std::string number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string withUnit(double value, const ParameterDescription& row)
{
    const std::string unit = PatchEngine::unitSymbol(row.host.unit);
    return number(value) + (unit.empty() ? "" : " " + unit);
}

std::string range(const ParameterDescription& row)
{
    if (row.isSwitch())
        return "off, on";
    return number(row.min) + " to " + withUnit(row.max, row);
}

std::string defaultValue(const ParameterDescription& row)
{
    if (row.isSwitch())
        return row.host.defaultValue > 0.5 ? "on" : "off";
    return withUnit(row.host.defaultValue, row);
}

std::string curve(const ParameterDescription& row)
{
    if (row.isSwitch() || row.host.skew == 1)
        return "linear";
    return "skew " + number(row.host.skew);
}

const char* use(const ParameterDescription& row)
{
    switch (row.host.use)
    {
    case Use::setting:
        return "automatable; presets set it";
    case Use::level:
        return "automatable; presets leave it";
    case Use::readOut:
        return "read-out: not automatable, presets leave it";
    }
    return "";
}
} // namespace

std::string parameterDocs()
{
    std::ostringstream out;
    out << "# Parameters\n"
           "\n"
           "Generated from `patch/ParameterTable.h` by `lumasil-parameters`; do not edit by hand.\n"
           "After changing the table, run `cmake --build build --target parameter-docs`; a test\n"
           "fails while this page and the table disagree.\n"
           "\n"
           "In the order hosts list them. The identifier is what saved sessions, states and "
           "presets\n"
           "use (and the LV2 port symbol); the role is the parameter's name in the code. The "
           "curve\n"
           "is how a host's 0 to 1 maps onto the range.\n"
           "\n"
           "| Identifier | Role | Host name | Editor label | Range | Default | Curve | Use |\n"
           "|---|---|---|---|---|---|---|---|\n";
    for (const auto index : ParameterTable::hostOrder)
    {
        const auto& row = ParameterTable::row(index);
        out << "| `" << row.id << "` | `" << row.role << "` | " << row.host.name << " | "
            << row.host.editorLabel << " | " << range(row) << " | " << defaultValue(row) << " | "
            << curve(row) << " | " << use(row) << " |\n";
    }
    return out.str();
}
