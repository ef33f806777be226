// Block processing of the engine core: which blocks render, what reaches the
// output channels, and how the clock advances.

#include "tests/engine/TestPatcher.h"

#include "engine/NullPatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace PatchEngine::Testing
{
namespace
{

bool allEqual(const std::vector<double>& channel, double value)
{
    for (double s : channel)
        if (s != value)
            return false;
    return true;
}

// The test patcher writes at least 1 into every sample it renders.
bool rendered(const std::vector<double>& channel)
{
    // Written as !(s >= 1.0) so that a NaN sample fails as well.
    for (double s : channel)
        if (!(s >= 1.0))
            return false;
    return true;
}

// A patcher with a fixed size of 128 frames must be skipped for a 64-frame block: process is not
// called, its outputs are zeroed and the clock event due at 0 is not dispatched. The clock still
// moves by 64 x 1000 / 48000, about 1.333 ms.
TEST(CoreBlocks, FixedSizePatcherRendersOnlyBlocksOfItsSize)
{
    struct Case
    {
        const char* what;
        bool fixed;
        Index frames;
        bool renders;
    };
    const Case cases[] = {
        {"fixed size, other length: silence", true, 64, false},
        {"fixed size, its own length", true, 128, true},
        {"free size, other length", false, 64, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* patcher = new TestPatcher();
        patcher->fixedVectorSize = c.fixed;
        CoreHarness h(48000, 128, patcher);
        // Due at time 0, so it falls in the first block whether or not that block renders.
        h.patcher->engine().scheduleClockEvent(nullptr, 1, 0);

        h.render(c.frames);

        EXPECT_EQ(h.patcher->processCalls, c.renders ? 1u : 0u);
        for (const auto& channel : h.buffers)
            EXPECT_TRUE(c.renders ? rendered(channel) : allEqual(channel, 0.0));
        EXPECT_EQ(h.patcher->kinds().size(), c.renders ? 2u : 1u)
            << "events are dispatched only before rendered blocks";
        EXPECT_DOUBLE_EQ(h.engine.getCurrentTime(), double(c.frames) * (1000.0 / 48000))
            << "the clock advances by every block, rendered or not";
    }
}

// The channels used are the patcher's outputs plus its signal outs, capped at the host's count. So
// 1+0 of 4 uses 1, 1+1 of 4 uses 2, and 3+0 of 2 uses 2. Every host channel past that must be
// zero.
TEST(CoreBlocks, ChannelsBeyondThePatchersAreZeroedAndNeverPassedOn)
{
    struct Case
    {
        Index patcherOutputs;
        Index signalOuts;
        Index hostChannels;
    };
    const Case cases[] = {{1, 0, 4}, {1, 1, 4}, {2, 0, 2}, {3, 0, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("patcher " + std::to_string(c.patcherOutputs) + "+" +
                     std::to_string(c.signalOuts) + ", host " + std::to_string(c.hostChannels));
        auto* patcher = new TestPatcher();
        patcher->outputChannels = c.patcherOutputs;
        patcher->signalOuts = c.signalOuts;
        CoreHarness h(48000, 64, patcher);

        h.render(64, c.hostChannels);

        const Index used = std::min(c.hostChannels, c.patcherOutputs + c.signalOuts);
        EXPECT_EQ(h.patcher->lastNumOutputs, used);
        for (Index ch = 0; ch < c.hostChannels; ++ch)
            EXPECT_TRUE(ch < used ? rendered(h.buffers[ch]) : allEqual(h.buffers[ch], 0.0))
                << "channel " << ch;
    }
}

// Four inputs are offered to a patcher taking one input plus one signal in, and it must be told of
// 2.
TEST(CoreBlocks, InputsAreLimitedToWhatThePatcherTakes)
{
    auto* patcher = new TestPatcher();
    patcher->inputChannels = 1;
    patcher->signalIns = 1;
    CoreHarness h(48000, 64, patcher);
    std::vector<double> in(64, 0.5);
    const double* inputs[4] = {in.data(), in.data(), in.data(), in.data()};
    std::vector<double> out(64);
    double* outputs[1] = {out.data()};

    h.engine.process(inputs, 4, outputs, 1, 64);

    EXPECT_EQ(h.patcher->lastNumInputs, 2u);
}

// With no patcher, all three outputs prefilled with 9.0 must be zeroed and the clock must still
// advance, by 32 x 1000 / 44100, about 0.726 ms.
TEST(CoreBlocks, EmptyEngineRendersSilenceOnEveryChannel)
{
    EngineCore engine;
    engine.prepareToProcess(44100, 32);
    std::vector<std::vector<double>> buffers(3, std::vector<double>(32, 9.0));
    double* outputs[3] = {buffers[0].data(), buffers[1].data(), buffers[2].data()};

    engine.process(nullptr, 0, outputs, 3, 32);

    for (const auto& channel : buffers)
        EXPECT_TRUE(allEqual(channel, 0.0));
    EXPECT_EQ(engine.getNumParameters(), 0u);
    EXPECT_DOUBLE_EQ(engine.getCurrentTime(), 32 * (1000.0 / 44100));
}

// Each call is malformed in a different way. The first two count 64 frames each and the zero-frame
// call adds nothing, which gives the 128 frames checked below.
TEST(CoreBlocks, DegenerateBlocksNeitherCrashNorCorruptTheClock)
{
    CoreHarness h;
    std::vector<double> out(64, 3.0), out2(64, 3.0);
    double* withNull[3] = {out.data(), out2.data(), nullptr};

    h.engine.process(nullptr, 5, nullptr, 2, 64);  // no arrays at all
    h.engine.process(nullptr, 0, withNull, 3, 64); // a surplus channel pointer is null
    h.engine.process(nullptr, 0, withNull, 1, 0);  // zero frames

    // The valid first pointer of withNull is still rendered even though a later pointer is null.
    EXPECT_TRUE(rendered(out));
    EXPECT_DOUBLE_EQ(h.engine.getCurrentTime(), 128 * (1000.0 / 48000));

    EngineCore unprepared; // sample rate 0: the clock must stay finite
    unprepared.process(nullptr, 0, nullptr, 0, 441);
    EXPECT_TRUE(std::isfinite(unprepared.getCurrentTime()));
    // With no sample rate a fallback is used: 441 frames taking 10 ms means 44.1 kHz, matching the
    // ms per sample of a default core checked further down.
    EXPECT_NEAR(unprepared.getCurrentTime(), 10.0, 1e-6);
}

TEST(CoreBlocks, ClockAdvancesByTheBlockAtThePatchersRate)
{
    CoreHarness h(48000, 64);
    EXPECT_DOUBLE_EQ(h.engine.getMsPerSample(), 1000.0 / 48000);
    double expected = 0;
    // The 17-frame block shows that the clock scales with the frames actually processed, not with
    // the prepared block size.
    for (Index frames : {64u, 64u, 17u, 64u})
    {
        h.render(frames);
        expected += double(frames) * (1000.0 / 48000);
        EXPECT_DOUBLE_EQ(h.engine.getCurrentTime(), expected);
    }
    EXPECT_DOUBLE_EQ(EngineCore().getMsPerSample(), 0.02267573696);
}

// The event is due 1 ms into the block, yet both dispatch and rendering must read the block's
// start as the current time.
TEST(CoreBlocks, EventsSeeTheBlockStartAsCurrentTimeDuringDispatchAndRendering)
{
    CoreHarness h;
    h.render(64);
    const double start = h.engine.getCurrentTime();
    std::vector<double> seen;
    h.patcher->onEvent = [&](TestPatcher& p, const Call&)
    { seen.push_back(p.engine().getCurrentTime()); };
    h.patcher->onProcess = [&](TestPatcher& p) { seen.push_back(p.engine().getCurrentTime()); };
    h.patcher->engine().scheduleClockEvent(nullptr, 1, start + 1.0);

    h.render(64);

    EXPECT_EQ(seen, (std::vector<double>{start, start}));
}

// A throw from dispatch or from rendering reaches the caller. The next pass must still dispatch
// and render, and the failed block still counts on the clock: two 64-frame renders make 128
// frames.
TEST(CoreBlocks, AThrowingPatcherLeavesTheEngineUsable)
{
    CoreHarness h;
    bool throwNow = true;
    h.patcher->onEvent = [&](TestPatcher&, const Call& c)
    {
        if (c.kind == "clock" && throwNow)
            throw std::runtime_error("patch failure");
    };
    h.patcher->engine().scheduleClockEvent(nullptr, 1, 0);
    EXPECT_THROW(h.render(64), std::runtime_error);

    throwNow = false;
    h.patcher->engine().scheduleClockEvent(nullptr, 2, 0);
    h.render(64);
    EXPECT_EQ(h.patcher->calls.back().id, 2) << "a failed pass must not block later ones";
    EXPECT_DOUBLE_EQ(h.engine.getCurrentTime(), 128 * (1000.0 / 48000));

    // Outside a block, outlets are delivered at once, so a stale rendering
    // flag would show up as a scheduled event instead.
    h.patcher->onProcess = [](TestPatcher&) { throw std::runtime_error("render failure"); };
    EXPECT_THROW(h.render(64), std::runtime_error);
    ChildObject child;
    child.setEngineAndPatcher(&h.engine, h.patcher);
    h.engine.sendOutlet(&child, 0, 1, 0);
    EXPECT_EQ(h.patcher->calls.back().kind, "outletNow");
}

} // namespace
} // namespace PatchEngine::Testing
