/*
 * Converts decibels to linear gain as 10^(dB/20); for example, 20 dB gives 10 and -6 dB gives
 * about 0.5.
 */
#pragma once

#include "engine/maths/Maths.h"

#include <cmath>

namespace PatchEngine
{

inline double decibelToAmplitude(double dB)
{
    return Maths::pow(10.0, dB * 0.05);
}

} // namespace PatchEngine
