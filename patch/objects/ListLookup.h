#pragma once

#include <cstddef>
#include <vector>

namespace PatchEngine
{

// Looks list elements up in a table by their nearest index; elements outside the table
// are dropped.
struct ListLookup
{
    std::vector<double> table;

    // Writes the first surviving result to `result`; false when nothing survives.
    bool input(const double* values, size_t count, double& result) const;
};

} // namespace PatchEngine
