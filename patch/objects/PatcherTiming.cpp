#include "patch/objects/PatcherTiming.h"

#include "engine/maths/Maths.h"

#include <cmath>

namespace PatchEngine
{

void PatcherTiming::update(double time, double engineTime)
{
    patcherTime = time;
    const double d = Maths::round((time - engineTime) * sampleRate * 0.001);
    // Compare as doubles first: a NaN or huge offset must never reach the integer cast.
    if (blockLength == 0 || !(d > 0.0))
        sampleOffset = 0;
    else if (d >= static_cast<double>(blockLength))
        sampleOffset = static_cast<int64_t>(blockLength - 1);
    else
        sampleOffset = static_cast<int64_t>(d);
}

bool PatcherTiming::adopt(double newSampleRate, uint64_t maxBlockSize)
{
    if (newSampleRate == sampleRate && maxBlockSize == maxBlockLength)
        return false;
    sampleRate = newSampleRate;
    invSampleRate = 1.0 / newSampleRate;
    maxBlockLength = maxBlockSize;
    blockLength = maxBlockSize;
    return true;
}

} // namespace PatchEngine
