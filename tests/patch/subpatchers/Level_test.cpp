/*
 * Runs the same gain-ramp tests on OutputLevel and InputLevel through SubpatcherHarness, each
 * stage addressing its boxes by a prefixed object name. A level passes along a chain of boxes. The
 * level box (number_obj-14) is scaled to decibels at 0.18 dB per unit, number_obj-5 holds
 * decibels, and number_obj-7 holds the amplitude 10^(dB/20). The ramp then glides to that
 * amplitude over 10 ms. The tests check the ramp's timing, the truncation a box applies once it is
 * given a format, where a message enters the chain, and how a later change cuts a running ramp.
 */
#include "SubpatcherHarness.h"
#include "engine/maths/Maths.h"
#include "patch/subpatchers/InputLevel.h"
#include "patch/subpatchers/OutputLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace PatchEngine;
using namespace PatchEngine::testing;

namespace
{

// Both level stages run the same code; every test runs on each with its own object names.
template <typename P>
class LevelStage : public ::testing::Test
{
protected:
    // Gives the full object name of a box inside the stage under test; for OutputLevel,
    // box("number_obj-14") gives "postq_Level~/number_obj-14".
    static std::string box(const char* suffix);
};

template <>
std::string LevelStage<OutputLevel>::box(const char* suffix)
{
    return std::string("postq_Level~/") + suffix;
}
template <>
std::string LevelStage<InputLevel>::box(const char* suffix)
{
    return std::string("preq_Level~/") + suffix;
}

using Stages = ::testing::Types<OutputLevel, InputLevel>;
TYPED_TEST_SUITE(LevelStage, Stages);

TYPED_TEST(LevelStage, LevelFiftyReachesNineDecibelsAfterTenMilliseconds)
{
    SubpatcherHarness<TypeParam> h(44100.0, 512);
    h.patcher->setLevel(50.0);
    h.process(512);
    // Points at the ramp's output for the last processed block; at 44.1 kHz, 10 ms is 441 samples,
    // so sample 441 is the first to hold the target.
    const double* gain = h.patcher->getGainRamp().output();
    const double target = Maths::pow(10.0, 9.0 * 0.05);
    EXPECT_NEAR(target, 2.81838, 5e-6);
    EXPECT_EQ(gain[0], 1.0) << "the first sample still has the old gain";
    EXPECT_LT(gain[440], target);
    EXPECT_EQ(gain[441], target) << "the gain must be exact 441 samples after arrival";
    for (size_t j = 1; j < 441; ++j)
        ASSERT_GT(gain[j], gain[j - 1]) << "the gain glides up, sample " << j;
}

TYPED_TEST(LevelStage, FormatsTruncateAlongTheChain)
{
    struct Case
    {
        const char* what;
        const char* box;
        double level;
        double expectedGain;
    };
    const Case cases[] = {
        {"no format: 55 gives 9.9 dB", nullptr, 55.0, Maths::pow(10.0, 9.9 * 0.05)},
        {"whole dB: 50 gives 9 dB exactly", "number_obj-5", 50.0, Maths::pow(10.0, 9.0 * 0.05)},
        {"whole dB: 55 (9.9 dB) gives 9 dB", "number_obj-5", 55.0, Maths::pow(10.0, 9.0 * 0.05)},
        {"whole amplitude: level 20 gives gain 1", "number_obj-7", 20.0, 1.0},
        {"whole amplitude: level -10 gives gain 0", "number_obj-7", -10.0, 0.0},
        {"whole level: 55.9 acts as 55", "number_obj-14", 55.9, Maths::pow(10.0, 9.9 * 0.05)},
        {"beyond the range by message: 150 gives +27 dB", nullptr, 150.0,
         Maths::pow(10.0, 27.0 * 0.05)},
    };
    for (const Case& c : cases)
    {
        // Uses a fresh harness for each case, so that a format sent in one case does not carry
        // into the next.
        SubpatcherHarness<TypeParam> h(44100.0, 512);
        if (c.box)
            h.message(format, messageTag(TestFixture::box(c.box)), 0.0);
        h.message(valin, messageTag(TestFixture::box("number_obj-14")), c.level);
        h.process(512);
        // Sample 500 lies past the 441-sample ramp, so the gain has settled.
        EXPECT_NEAR(h.patcher->getGainRamp().output()[500], c.expectedGain, 1e-12) << c.what;
    }
}

TYPED_TEST(LevelStage, MessagesEnterTheChainAtTheirBox)
{
    SubpatcherHarness<TypeParam> h(44100.0, 512);
    const double* gain = h.patcher->getGainRamp().output();
    h.message(valin, messageTag(TestFixture::box("number_obj-5")), -6.0);
    h.process(512);
    EXPECT_EQ(gain[500], Maths::pow(10.0, -6.0 * 0.05)) << "a dB value skips the scaler";
    h.message(valin, messageTag(TestFixture::box("number_obj-7")), 0.25);
    h.process(512);
    EXPECT_EQ(gain[500], 0.25) << "an amplitude goes straight to the ramp";
}

TYPED_TEST(LevelStage, SecondChangeInOneBlockCutsTheFirstRamp)
{
    // Level 100 at sample 0, then level 0 at sample 100 (100 / 48 ms at 48 kHz).
    SubpatcherHarness<TypeParam> h(48000.0, 1024);
    const double* gain = h.patcher->getGainRamp().output();
    const ObjectId level = messageTag(TestFixture::box("number_obj-14"));
    h.message(valin, level, 100.0);
    // The second message lands 100 samples into the same 1024-sample block; at 48 kHz the ramp
    // spans 480 samples, so level 100 (18 dB, gain about 7.94) has climbed only 100/480 of the
    // way.
    h.message(valin, level, 0.0, 100.0 / 48.0);
    h.process(1024);
    const double top = Maths::pow(10.0, 18.0 * 0.05);
    const double reached = 1.0 + 100.0 * (top - 1.0) / 480.0;
    EXPECT_NEAR(gain[100], reached, 1e-9) << "the second ramp starts where the first was";
    EXPECT_LT(gain[101], gain[100]) << "and turns back towards gain 1";
    EXPECT_EQ(gain[100 + 480], 1.0);
}

} // namespace
