#include "processor/LevelSmoother.h"

void LevelSmoother::reset(double sampleRate, double rampLengthSeconds) noexcept
{
    smoothed.reset(sampleRate, rampLengthSeconds);
    publish();
}

void LevelSmoother::setTargetValue(float newTarget) noexcept
{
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
