#pragma once

namespace PatchEngine
{

// A toggle: any non-zero payload (NaN included) switches it on.
struct Toggle
{
    double value = 0.0;

    double set(double x)
    {
        value = x == 0.0 ? 0.0 : 1.0;
        return value;
    }
};

} // namespace PatchEngine
