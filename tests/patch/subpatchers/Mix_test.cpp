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
        double dry = -1.0, wet = -1.0;
        MixStage::weights(c.mix, dry, wet);
        EXPECT_EQ(dry, c.dry) << c.what;
        EXPECT_EQ(wet, c.wet) << c.what;
    }
    double dry = 0.0, wet = 0.0;
    MixStage::weights(0.5, dry, wet);
    EXPECT_NEAR(dry, 0.70710678, 5e-9);
    EXPECT_NEAR(wet, 0.70710678, 5e-9);
    for (double m = 0.0; m <= 1.0; m += 1.0 / 64.0)
    {
        MixStage::weights(m, dry, wet);
        EXPECT_NEAR(dry * dry + wet * wet, 1.0, 1e-15) << "equal power at mix " << m;
    }
}

// Mixes one block in which the mix position changes per sample.
TEST(FullMix, MixesPerSampleAndPassesTheEndsBitExactly)
{
    SubpatcherHarness<MixStage> h(44100.0, 6, 5);
    h.inputs[0] = {0.1, 0.3, -0.7, 0.123456789, 1e-300, 0.5};
    h.inputs[1] = {0.2, -0.4, 0.6, 0.987654321, -1e-300, 0.25};
    h.inputs[2] = {0.9, 0.8, 0.7, 0.6, 0.5, 0.4};
    h.inputs[3] = {-0.9, -0.8, -0.7, -0.6, -0.5, -0.4};
    h.inputs[4] = {0.0, 1.0, 0.5, 0.0, 1.0, nan};
    h.process(6);
    for (size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ(h.outputs[c][0], h.inputs[c][0]) << "mix 0 passes dry, channel " << c;
        EXPECT_EQ(h.outputs[c][1], h.inputs[c + 2][1]) << "mix 1 passes wet, channel " << c;
        EXPECT_NEAR(h.outputs[c][2], (h.inputs[c][2] + h.inputs[c + 2][2]) * std::sqrt(0.5), 1e-15);
        EXPECT_EQ(h.outputs[c][3], h.inputs[c][3]) << "back to dry after a change";
        EXPECT_EQ(h.outputs[c][4], h.inputs[c + 2][4]);
        EXPECT_EQ(h.outputs[c][5], 0.0) << "a NaN mix gives silence, channel " << c;
    }
}

TEST(FullMix, MissingMixChannelMeansDry)
{
    SubpatcherHarness<MixStage> h(44100.0, 4, 4);
    h.inputs[0] = {0.5, 0.25, 0.125, 1.0};
    h.inputs[2] = {0.9, 0.9, 0.9, 0.9};
    h.process(4);
    EXPECT_EQ(h.outputs[0], h.inputs[0]);
}

} // namespace
