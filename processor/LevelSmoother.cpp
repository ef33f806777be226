#include "processor/LevelSmoother.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A reading that differs from the current target only by rounding must not restart the glide.
bool approximatelyEqual(float a, float b) noexcept
{
    const float difference = std::abs(a - b);
    return difference <= std::numeric_limits<float>::min() ||
           difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}
} // namespace

void LevelSmoother::reset(double sampleRate, double rampLengthSeconds) noexcept
{
    smoothed.reset(sampleRate, rampLengthSeconds);
    publish();
}

void LevelSmoother::setTargetValue(float newTarget) noexcept
{
    // The framework's own test is exact equality, which restarts a glide for a change in the
    // last bit.
    if (approximatelyEqual(newTarget, smoothed.getTargetValue()))
        return;
    smoothed.setTargetValue(newTarget);
    publish();
}

void LevelSmoother::skip(int numSamples) noexcept
{
    smoothed.skip(numSamples);
    publish();
}

void LevelSmoother::publish() noexcept
{
    current.store(smoothed.getCurrentValue(), std::memory_order_relaxed);
    target.store(smoothed.getTargetValue(), std::memory_order_relaxed);
}
