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

    // Two channels in one pass: their recursions are independent, so each
    // hides the other's latency. in and out may be the same buffers.
    static void processPair(DcBlocker& left, DcBlocker& right, const double* inLeft,
                            const double* inRight, double* outLeft, double* outRight, std::size_t n)
    {
        DcBlocker l = left, r = right;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double yl = l.processSample(inLeft[i]);
            const double yr = r.processSample(inRight[i]);
            outLeft[i] = yl;
            outRight[i] = yr;
        }
        left = l;
        right = r;
    }
};

} // namespace PatchEngine
