/*
 * These tests check Ramp, a value that glides to targets sample by sample, with event timing taken
 * from PatcherTiming. RampHarness joins the two. target() sets the event's sample offset and hands
 * the list to setSegments(), and render() renders a block from the processed-sample counter,
 * counts a completion and then advances the counter. At 48 kHz the harness ramps take 480 samples,
 * as the glide tests show. The tests cover single targets, retargeting mid-ramp, target and time
 * pairs, keep-ramp, and empty or NaN lists.
 */
#include "patch/objects/PatcherTiming.h"
#include "patch/objects/Ramp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using PatchEngine::PatcherTiming;
using PatchEngine::Ramp;

namespace
{

// A ramp with the clock its patcher would keep: events land at an offset inside the next
// block, and rendering a block advances the processed-sample counter.
struct RampHarness
{
    PatcherTiming timing;
    Ramp ramp;
    // This counts the blocks for which render() reported a finished ramp.
    int completions = 0;

    // Both the ramp buffer and the timing are sized for 4096 samples, so no render() call here may
    // ask for more.
    RampHarness(double sampleRate, double initial, double keepRamp = 1.0)
        : ramp(initial, 10.0, keepRamp)
    {
        timing.adopt(sampleRate, 4096);
        ramp.resize(4096);
    }

    void target(std::vector<double> values, int64_t offset = 0)
    {
        timing.sampleOffset = offset;
        ramp.setSegments(values.data(), values.size(), timing);
    }

    std::vector<double> render(size_t n)
    {
        // The counter is passed before it is advanced, so the ramp sees the absolute position of
        // the block it renders.
        if (ramp.render(n, timing.processedSamples))
            ++completions;
        timing.processedSamples += n;
        return std::vector<double>(ramp.output(), ramp.output() + n);
    }
};

TEST(Ramp, SingleTargetGlidesOverTheRampTime)
{
    RampHarness h(48000.0, 0.0);
    h.target({1.0});
    const auto out = h.render(512);
    EXPECT_EQ(out[0], 0.0) << "the first sample still carries the old value";
    // Sample i carries i / 480 of the way, so sample 240 is exactly halfway.
    EXPECT_NEAR(out[240], 0.5, 1e-12);
    EXPECT_LT(out[479], 1.0);
    for (size_t i = 480; i < out.size(); ++i)
        ASSERT_EQ(out[i], 1.0) << "the target must be exact from sample 480 on, not at " << i;
    EXPECT_EQ(h.completions, 1) << "the completion clock fires once, in the finishing block";
    h.render(512);
    EXPECT_EQ(h.completions, 1) << "a settled ramp completes nothing";
}

TEST(Ramp, NewTargetMidRampRestartsFromTheValueReached)
{
    RampHarness h(48000.0, 0.0);
    h.target({1.0});
    h.render(128);
    h.target({2.0}, 32); // arrives at absolute sample 160, one third of the way
    const auto out = h.render(512);
    // Sample 31 of this block is absolute sample 159, which gives 159 / 480 on the old ramp.
    EXPECT_NEAR(out[31], 159.0 / 480.0, 1e-12) << "the old ramp runs until the arrival sample";
    EXPECT_NEAR(out[32], 1.0 / 3.0, 1e-12) << "the new ramp starts from the value reached";
    // Each further sample adds one 480th of the remaining distance, (2 - 1/3) / 480.
    EXPECT_NEAR(out[33], 1.0 / 3.0 + (2.0 - 1.0 / 3.0) / 480.0, 1e-12);
    // Arrival 160 + 480 samples = absolute 640, block sample 512: past this block.
    EXPECT_LT(out[511], 2.0);
    // 128 + 512 = 640 = 160 + 480, so the first sample of the next block is the target.
    EXPECT_EQ(h.render(8)[0], 2.0) << "the new target is reached exactly 480 samples after arrival";
}

TEST(Ramp, IdleRampHoldsUntilTheEventOffset)
{
    RampHarness h(48000.0, 5.0);
    h.render(64);
    h.target({7.0}, 10);
    const auto out = h.render(64);
    // From offset 10 the ramp moves by (7 - 5) / 480 per sample, so sample 11 is one step up.
    for (size_t i = 0; i <= 10; ++i)
        ASSERT_EQ(out[i], 5.0) << "the old value must hold through the event's sample, at " << i;
    EXPECT_NEAR(out[11], 5.0 + 2.0 / 480.0, 1e-12);
}

TEST(Ramp, PairsGiveEachTargetItsOwnTime)
{
    RampHarness h(1000.0, 0.0); // one sample per millisecond
    // The list alternates target and time in milliseconds: 4 over 4 ms, then 0 over 2 ms. At 1000
    // Hz that is +1 per sample, then -2 per sample.
    h.target({4.0, 4.0, 0.0, 2.0});
    const auto out = h.render(8);
    const std::vector<double> expected{0.0, 1.0, 2.0, 3.0, 4.0, 2.0, 0.0, 0.0};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(h.ramp.rampTime(), 2.0) << "with keep-ramp set, a given time becomes the ramp time";
}

struct RampTimeCase
{
    const char* what;
    double pairTimeMs;
    double keepRamp;
    // This is the length in samples of the later single-target glide; 0 means the target is jumped
    // to.
    size_t laterRampSamples; // 0: a later single target jumps
};

class RampTimeAfterPair : public ::testing::TestWithParam<RampTimeCase>
{
};

TEST_P(RampTimeAfterPair, LaterSingleTargetUsesTheRampTimeLeftBehind)
{
    const RampTimeCase& c = GetParam();
    RampHarness h(48000.0, 0.0, c.keepRamp);
    // 5 ms at 48 kHz is 240 samples, which is the later glide length when keep-ramp keeps that
    // time.
    h.target({3.0, c.pairTimeMs});
    auto out = h.render(512);
    EXPECT_EQ(out[0], 0.0) << c.what << ": even a 0 ms ramp takes one sample";
    EXPECT_EQ(out[511], 3.0) << c.what;

    // The event arrives at offset 2, so the value holds at 3 there and reaches 4 at sample 2 +
    // 240.
    h.target({4.0}, 2);
    out = h.render(512);
    if (c.laterRampSamples == 0)
    {
        EXPECT_EQ(out[0], 4.0) << c.what << ": the jump shows from the next block's first sample";
        EXPECT_TRUE(h.ramp.idle()) << c.what;
    }
    else
    {
        EXPECT_EQ(out[2], 3.0) << c.what << ": the ramp starts at the event's offset";
        EXPECT_LT(out[1 + c.laterRampSamples], 4.0) << c.what;
        EXPECT_EQ(out[2 + c.laterRampSamples], 4.0) << c.what;
    }
}

// With keep-ramp 0, the 5 ms applies only to the pair. On completion the ramp time is cleared, so
// the later target jumps.
INSTANTIATE_TEST_SUITE_P(
    Cases, RampTimeAfterPair,
    ::testing::Values(RampTimeCase{"0 ms with keep-ramp 1 leaves ramp time 0", 0.0, 1.0, 0},
                      RampTimeCase{"5 ms with keep-ramp 1 becomes the ramp time", 5.0, 1.0, 240},
                      RampTimeCase{"keep-ramp 0 clears the ramp time on completion", 5.0, 0.0, 0}));

TEST(Ramp, EmptyListChangesNothing)
{
    RampHarness h(48000.0, 2.0);
    h.target({});
    EXPECT_TRUE(h.ramp.idle());
    // The initial 2.0 is still held after rendering.
    EXPECT_EQ(h.render(4)[3], 2.0);
}

TEST(Ramp, NanTimeDoesNotStallRendering)
{
    RampHarness h(48000.0, 0.0);
    // The pair gives the target 1.0 and a NaN length.
    h.target({1.0, std::numeric_limits<double>::quiet_NaN()});
    const auto out = h.render(16); // a stalled loop would never return
    EXPECT_TRUE(h.ramp.idle()) << "a segment with a NaN length completes at once";
    EXPECT_EQ(out[15], 1.0);
}

} // namespace
