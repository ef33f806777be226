/*
 * These tests check the LowCut and HighCut subpatchers through SubpatcherHarness, which holds an
 * engine, a patcher and stereo input and output buffers, and delivers timed messages. A cutoff
 * goes through a number box and a ramp to a coefficient calculator that drives the filter. The
 * tests check the DC response, the initial cutoffs of 20 Hz and 20 kHz, a 0 Hz message,
 * sample-accurate message placement, format truncation, the state kept or cleared on
 * re-preparation, and the ramp's completion clock.
 */
#include "SubpatcherHarness.h"
#include "patch/subpatchers/CutFilters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PatchEngine;
using namespace PatchEngine::testing;

namespace
{

// DC through one second of audio, 512-sample blocks: where it ends up.
template <typename P>
double dcAfterOneSecond(double cutoff)
{
    SubpatcherHarness<P> h(44100.0, 512);
    h.patcher->setCutoff(cutoff);
    h.fillInputs(1.0);
    // 87 blocks of 512 samples make 44544 samples, just over one second at 44.1 kHz.
    for (int block = 0; block < 87; ++block)
        h.process(512);
    EXPECT_EQ(h.outputs[0][511], h.outputs[1][511]) << "both channels filter alike";
    return h.outputs[0][511];
}

TEST(CutFilter, DcDecaysThroughTheLowCutAndPassesTheHighCut)
{
    // At a 100 Hz cutoff, DC has decayed below 1e-9 after a second, while the 1000 Hz high cut
    // leaves it within 1e-9 of 1.
    EXPECT_NEAR(dcAfterOneSecond<LowCut>(100.0), 0.0, 1e-9) << "the low cut blocks DC";
    EXPECT_NEAR(dcAfterOneSecond<HighCut>(1000.0), 1.0, 1e-9) << "the high cut passes DC";
}

TEST(CutFilter, InitialCutoffsHoldUntilAValueArrives)
{
    SubpatcherHarness<LowCut> low(44100.0, 64);
    SubpatcherHarness<HighCut> high(44100.0, 64);
    low.process(64);
    high.process(64);
    EXPECT_EQ(low.patcher->getCutoffRamp().currentValue(), 20.0);
    EXPECT_EQ(high.patcher->getCutoffRamp().currentValue(), 20000.0);
    // HighCut uses a lowPass response. The expected coefficients take the 20000 Hz initial cutoff
    // and 1 for both remaining arguments.
    const auto expected =
        CoefficientCalculator::compute(FilterResponse::lowPass, 20000.0, 1, 1, 44100.0);
    EXPECT_EQ(high.patcher->getCalculator().lastCoefficients().a0, expected.a0)
        << "the very first sample computes coefficients";
}

TEST(CutFilter, ZeroHertzMessageGivesOneHertzCoefficients)
{
    SubpatcherHarness<LowCut> h(48000.0, 64);
    h.message(valin, messageTag("LowCut~/number_obj-37"), 0.0);
    for (int block = 0; block < 40; ++block)
        h.process(64);
    // 40 blocks of 64 samples, 2560 samples in all, outlast the 480-sample ramp. By then the 0 Hz
    // message must give exactly the coefficients of a 1 Hz highPass.
    const auto oneHz = CoefficientCalculator::compute(FilterResponse::highPass, 1.0, 1, 1, 48000.0);
    const auto& c = h.patcher->getCalculator().lastCoefficients();
    EXPECT_EQ(c.a0, oneHz.a0);
    EXPECT_EQ(c.b1, oneHz.b1);
    EXPECT_EQ(c.b2, oneHz.b2);
}

TEST(CutFilter, MessageLandsAtItsSampleInsideTheBlock)
{
    // 64 frames at 48 kHz; a cutoff message 0.5 ms after the block start is sample 24.
    SubpatcherHarness<HighCut> h(48000.0, 64);
    h.process(64);
    h.message(valin, messageTag("HighCut~/number_obj-37"), 1000.0, 0.5);
    h.process(64);
    const double* cutoff = h.patcher->getCutoffRamp().output();
    for (int j = 0; j <= 24; ++j)
        ASSERT_EQ(cutoff[j], 20000.0) << "the cutoff must hold until the message's sample " << j;
    // One sample after the event, the cutoff has moved one 480th of the way from 20000 toward
    // 1000.
    EXPECT_NEAR(cutoff[25], 20000.0 - 19000.0 / 480.0, 1e-9);
}

TEST(CutFilter, FormatMessageTruncatesTheCutoff)
{
    SubpatcherHarness<LowCut> h(44100.0, 64);
    const ObjectId box = messageTag("LowCut~/number_obj-37");
    // Because the format 0 arrives before the value, 150.75 is truncated to 150. It is that
    // truncated value which becomes the ramp's last segment target.
    h.message(format, box, 0.0);
    h.message(valin, box, 150.75);
    h.process(64);
    EXPECT_EQ(h.patcher->getCutoffBox().value, 150.0);
    EXPECT_EQ(h.patcher->getCutoffRamp().segments().back().target, 150.0);
}

TEST(CutFilter, RateChangeClearsMemoryButKeepsCoefficients)
{
    SubpatcherHarness<HighCut> h(44100.0, 64);
    h.patcher->setCutoff(1000.0);
    h.fillInputs(1.0);
    for (int block = 0; block < 20; ++block)
        h.process(64);
    const BiquadCoefficients before = h.patcher->getCalculator().lastCoefficients();

    h.engine.prepareToProcess(44100.0, 64); // same settings: the memory stays
    h.fillInputs(0.0);
    h.process(64);
    EXPECT_NE(h.outputs[0][0], 0.0) << "an unchanged preparation must keep the filter memory";

    // A different rate clears the filter memory, so zero input gives zero output from the first
    // sample. With the cutoff held constant, nothing recomputes the coefficients.
    h.engine.prepareToProcess(96000.0, 64);
    h.process(64);
    EXPECT_EQ(h.outputs[0][0], 0.0) << "a new rate clears the filter memory";
    EXPECT_EQ(h.patcher->getCalculator().lastCoefficients().a0, before.a0)
        << "a constant cutoff keeps the coefficients of the old rate";
    EXPECT_EQ(h.patcher->getCalculator().resampleInterval(), 64);
}

// A 400 Hz target ramps over 480 samples, so it finishes inside the first 512-sample block. Its
// clock is expected at 512 samples, that is 512 * 1000 / 48000 ms, aimed at the patcher.
TEST(CutFilter, CompletedRampSchedulesItsClockAtTheNextBlock)
{
    SubpatcherHarness<LowCut> h(48000.0, 512);
    h.patcher->setCutoff(400.0);
    h.process(512); // 480-sample ramp: completes inside this block
    bool found = false;
    for (const EventVariant& e : h.engine.getPendingEvents())
        if (const auto* clock = std::get_if<ClockEvent>(&e))
        {
            EXPECT_EQ(clock->clockId, -62043057);
            EXPECT_DOUBLE_EQ(clock->time, 512.0 * 1000.0 / 48000.0);
            EXPECT_EQ(clock->target, static_cast<EventTarget*>(h.patcher));
            found = true;
        }
    EXPECT_TRUE(found) << "no completion clock was scheduled";
    // The next block delivers the clock, so no ClockEvent may remain pending.
    h.process(512);
    for (const EventVariant& e : h.engine.getPendingEvents())
        EXPECT_EQ(std::get_if<ClockEvent>(&e), nullptr) << "the completion clock was not delivered";
}

} // namespace
