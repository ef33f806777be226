#pragma once

#include <cstdint>

namespace PatchEngine
{

// A number box: stores the value it passes on, optionally bounded, and with a format that
// truncates to whole numbers unless it is 6.
struct NumberBox
{
    static constexpr int64_t fractionalFormat = 6;

    double value = 0.0;
    int64_t format = fractionalFormat;
    bool hasMinimum = false;
    bool hasMaximum = false;
    double minimum = 0.0;
    double maximum = 0.0;

    void init(double initialValue = 0.0)
    {
        value = initialValue;
        format = fractionalFormat;
    }
    void setRange(double lo, double hi)
    {
        hasMinimum = hasMaximum = true;
        minimum = lo;
        maximum = hi;
    }

    // Stores x (bounded, format applied) and returns the value to pass on.
    double set(double x);

    // The "format" message: clamped to 0...6 and truncated.
    void setFormat(double payload);

    double applyFormat(double x) const;
};

} // namespace PatchEngine
