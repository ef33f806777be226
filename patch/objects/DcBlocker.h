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

    double processSample(double x)
    {
        const double y = previousOutput * 0.9997 + (x - previousInput);
        previousInput = x;
        previousOutput = y;
        return y;
    }

    // in and out may be the same buffer.
    void process(const double* in, double* out, std::size_t n)
    {
        // Work on a local copy so the state stays in registers across the loop.
        DcBlocker s = *this;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = s.processSample(in[i]);
        *this = s;
    }
};

} // namespace PatchEngine
