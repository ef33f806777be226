#include "processor/LevelSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Half a second at 48 kHz: a ramp of 24000 steps, as the meters use.
constexpr double sampleRate = 48000.0;
constexpr double rampSeconds = 0.5;
constexpr int rampSteps = 24000;
} // namespace

// A second reading arrives half-way through a glide from 0 to the first one. Readings that equal
// the target up to rounding leave the glide alone; a real change restarts it from where it is.
TEST(LevelSmoother, SecondReadingDuringAGlide)
{
    const float denormal = std::numeric_limits<float>::denorm_min() * 8.0f;
    const struct
    {
        const char* name;
        float first;
        float second;
        float currentAfterRamp; // after the second half of the first ramp
        float target;
    } cases[] = {
        {"the same value", 0.5f, 0.5f, 0.5f, 0.5f},
        {"one bit above the target", 0.5f, std::nextafter(0.5f, 1.0f), 0.5f, 0.5f},
        {"one bit below the target", 0.5f, std::nextafter(0.5f, 0.0f), 0.5f, 0.5f},
        {"a reading below the smallest normal value over silence", 0.0f, denormal, 0.0f, 0.0f},
        // From 0.25 (half-way to 0.5) towards 0.75 over a new full ramp: half of it is 0.5.
        {"a real change", 0.5f, 0.75f, 0.5f, 0.75f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LevelSmoother smoother;
        smoother.reset(sampleRate, rampSeconds);
        smoother.setTargetValue(c.first);
        smoother.skip(rampSteps / 2);
        smoother.setTargetValue(c.second);
        EXPECT_EQ(smoother.getTargetValue(), c.target) << "the target is wrong";
        smoother.skip(rampSteps / 2);
        EXPECT_FLOAT_EQ(smoother.getCurrentValue(), c.currentAfterRamp)
            << "the glide was restarted or not restarted wrongly";
    }
}

// The glide is linear over floor(0.5 x rate) samples and lands exactly on the target; without a
// ramp length a new target is taken at once.
TEST(LevelSmoother, LinearGlideAndJumpWithoutRamp)
{
    LevelSmoother smoother;
    smoother.reset(44100.5, rampSeconds); // floor(22050.25) = 22050 steps
    smoother.setTargetValue(1.0f);
    smoother.skip(2205);
    EXPECT_FLOAT_EQ(smoother.getCurrentValue(), 0.1f);
    smoother.skip(22050 - 2205 - 1);
    EXPECT_LT(smoother.getCurrentValue(), 1.0f) << "the ramp ended a step early";
    smoother.skip(1);
    EXPECT_EQ(smoother.getCurrentValue(), 1.0f) << "the ramp did not land on its target";
    smoother.skip(1000);
    EXPECT_EQ(smoother.getCurrentValue(), 1.0f) << "the value moved after the ramp";

    // Preparing again ends any glide in progress at its target.
    smoother.setTargetValue(0.0f);
    smoother.skip(100);
    smoother.reset(sampleRate, rampSeconds);
    EXPECT_EQ(smoother.getCurrentValue(), 0.0f) << "reset left a glide in progress";

    LevelSmoother instant;
    instant.setTargetValue(0.3f);
    EXPECT_EQ(instant.getCurrentValue(), 0.3f) << "a zero-length ramp did not jump";
}
