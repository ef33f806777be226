#pragma once

#include <cmath>

namespace PatchEngine
{

inline double decibelToAmplitude(double dB)
{
    return std::pow(10.0, dB * 0.05);
}

} // namespace PatchEngine
