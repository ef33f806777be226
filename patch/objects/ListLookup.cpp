#include "patch/objects/ListLookup.h"

#include "engine/maths/Maths.h"

#include <cmath>

namespace PatchEngine
{

bool ListLookup::input(const double* values, size_t count, double& result) const
{
    const double size = static_cast<double>(table.size());
    for (size_t i = 0; i < count; ++i)
    {
        // Compared as a double so that NaN or huge indices never reach the cast.
        const double index = Maths::round(values[i]);
        if (index >= 0.0 && index < size)
        {
            result = table[static_cast<size_t>(index)];
            return true;
        }
    }
    return false;
}

} // namespace PatchEngine
