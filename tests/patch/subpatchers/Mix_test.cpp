/*
 * Tests the equal-power weights of MixStage. The static weights function maps a mix position to a
 * dry and a wet weight whose squares sum to 1. It clamps the position to [0, 1], gives exactly 0
 * and 1 at the ends, and gives zero for both on NaN. In a running harness the fifth input channel
 * carries the mix position per sample, and without that channel the stage stays fully dry.
 */
#include "SubpatcherHarness.h"
#include "patch/subpatchers/MixStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace PatchEngine;
using PatchEngine::testing::SubpatcherHarness;

namespace
{

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(FullMix, WeightsAreEqualPowerAndExactAtTheEnds)
{
    struct Case
    {
        const char* what;
        double mix;
        double dry, wet;
    };
    const Case cases[] = {
        {"dry only", 0.0, 1.0, 0.0},           {"wet only", 1.0, 0.0, 1.0},
        {"below 0 acts as 0", -0.5, 1.0, 0.0}, {"above 1 acts as 1", 1.5, 0.0, 1.0},
        {"NaN silences both", nan, 0.0, 0.0},
    };
    for (const Case& c : cases)
    {
        // Starts both weights at -1, so a case that leaves a weight unwritten fails.
        double dry = -1.0, wet = -1.0;
        MixStage::weights(c.mix, dry, wet);
        EXPECT_EQ(dry, c.dry) << c.what;
        EXPECT_EQ(wet, c.wet) << c.what;
    }
    double dry = 0.0, wet = 0.0;
    MixStage::weights(0.5, dry, wet);
    EXPECT_NEAR(dry, 0.70710678, 5e-9);
    EXPECT_NEAR(wet, 0.70710678, 5e-9);
    // 1/64 is exact in binary, so the sweep reaches 1.0 exactly and covers 65 positions.
    for (double m = 0.0; m <= 1.0; m += 1.0 / 64.0)
    {
        MixStage::weights(m, dry, wet);
        EXPECT_NEAR(dry * dry + wet * wet, 1.0, 1e-15) << "equal power at mix " << m;
    }
}

// One block in which the mix position changes per sample: each sample gets its own weights, and
// the ends are exact, so that mixing passes the dry or the wet signal bit for bit.
TEST(FullMix, WeighsEachSampleAndGivesTheEndsExactly)
{
    SubpatcherHarness<MixStage> h(44100.0, 6, 5);
    // Channel 4 is the per-sample mix position; the other four channels stay at 0.
    h.inputs[4] = {0.0, 1.0, 0.5, 0.0, 1.0, nan};
    h.process(6);
    const double* dry = h.patcher->dryWeight();
    const double* wet = h.patcher->wetWeight();
    const double expectedDry[] = {1.0, 0.0, std::sqrt(0.5), 1.0, 0.0, 0.0};
    const double expectedWet[] = {0.0, 1.0, std::sqrt(0.5), 0.0, 1.0, 0.0};
    for (size_t j = 0; j < 6; ++j)
    {
        EXPECT_NEAR(dry[j], expectedDry[j], 1e-15) << "dry weight at sample " << j;
        EXPECT_NEAR(wet[j], expectedWet[j], 1e-15) << "wet weight at sample " << j;
    }
    // Sample 2 (mix 0.5) is left out here, because sqrt(0.5) is only checked to within 1e-15.
    for (size_t j : {0u, 1u, 3u, 4u, 5u})
    {
        EXPECT_EQ(dry[j], expectedDry[j]) << "an end is not exact at sample " << j;
        EXPECT_EQ(wet[j], expectedWet[j]) << "an end is not exact at sample " << j;
    }
}

TEST(FullMix, MissingMixChannelMeansDry)
{
    // Gives only four input channels, so the mix channel is absent.
    SubpatcherHarness<MixStage> h(44100.0, 4, 4);
    h.process(4);
    for (size_t j = 0; j < 4; ++j)
    {
        EXPECT_EQ(h.patcher->dryWeight()[j], 1.0) << "sample " << j;
        EXPECT_EQ(h.patcher->wetWeight()[j], 0.0) << "sample " << j;
    }
}

} // namespace
