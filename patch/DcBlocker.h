#pragma once

#include <cstddef>

namespace PatchEngine
{

// First-order DC blocker: y = y_prev * 0.9997 + (x - x_prev). The pole sits just
// inside the unit circle, so the corner is a few hertz at audio rates.
struct DcBlocker
{
    double previousInput = 0.0;
    double previousOutput = 0.0;

    void reset()
    {
        previousInput = 0.0;
        previousOutput = 0.0;
    }

    // in and out may be the same buffer.
    void process(const double* in, double* out, std::size_t n)
    {
        double x1 = previousInput;
        double y1 = previousOutput;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double x = in[i];
            const double y = y1 * 0.9997 + (x - x1);
            x1 = x;
            y1 = y;
            out[i] = y;
        }
        previousInput = x1;
        previousOutput = y1;
    }
};

} // namespace PatchEngine
