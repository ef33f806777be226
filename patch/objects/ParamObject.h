#pragma once

#include <cstdint>
#include <limits>

namespace PatchEngine
{

// A patcher parameter's value holder. The owning patcher reports every new value to the
// engine and tells it that the preset changed when `touch` says so.
struct ParamObject
{
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 1.0;
    uint64_t index = 0;
    // NaN never compares equal, so the first value is always reported as a change.
    double lastTouched = std::numeric_limits<double>::quiet_NaN();

    // Clamps and stores x; returns the stored value.
    double set(double x)
    {
        if (x < minimum)
            x = minimum;
        if (x > maximum)
            x = maximum;
        value = x;
        return value;
    }

    // True when the stored value differs from the one last reported as touched (a NaN
    // always differs); remembers it.
    bool touch()
    {
        if (value == lastTouched)
            return false;
        lastTouched = value;
        return true;
    }
};

} // namespace PatchEngine
