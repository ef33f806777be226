/*
 * Normalises x against the input range and, if an exponent is set, bends it along a power curve
 * mirrored for negative values. It then stretches the result over the output range.
 */
#include "patch/objects/Scaler.h"

#include "engine/maths/Maths.h"

#include <cmath>

namespace PatchEngine
{

double Scaler::map(double x) const
{
    // An empty input range makes k zero, so every x maps to outputLow.
    const double k = inputHigh == inputLow ? 0.0 : 1.0 / (inputHigh - inputLow);
    double v = (x - inputLow) * k;
    if (exponent != 1.0)
    {
        // Results this large would overflow the output arithmetic.
        constexpr double limit = 0x1p1023;
        if (v > 0.0)
        {
            v = Maths::pow(v, exponent);
            if (!(std::fabs(v) < limit))
                v = 0.0;
        }
        else
        {
            // Negative values keep their sign, so exponent 2 maps -0.5 to -0.25.
            v = -Maths::pow(-v, exponent);
            if (!(std::fabs(v) < limit))
                v = -0.0;
        }
    }
    return (outputHigh - outputLow) * v + outputLow;
}

} // namespace PatchEngine
