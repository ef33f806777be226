#pragma once

#include <cstddef>

namespace PatchEngine
{

// Maps an input range linearly (or along a power curve) onto an output range. No clipping:
// inputs outside the range extrapolate.
struct Scaler
{
    double inputLow = 0.0;
    double inputHigh = 1.0;
    double outputLow = 0.0;
    double outputHigh = 1.0;
    double exponent = 1.0;

    double map(double x) const;
};

} // namespace PatchEngine
