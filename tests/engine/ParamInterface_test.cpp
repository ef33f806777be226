/*
 * Tests the parameter interfaces that an Engine creates over its patcher. EngineFixture hands a
 * TestPatcher to the engine, keeping a raw pointer to inspect the changes it receives, and
 * prepares 64-frame blocks at 48 kHz; render runs whole blocks. The queued kinds, single- and
 * multi-producer, run through the same parameterized tests: each keeps a shadow value updated at
 * once, delivers changes at the next block start, and receives the patch's own changes at pushes
 * spaced by 15 ms or more. Trigger dispatches at the moment of the call, and Sync reports patch
 * changes to its handler within the block.
 */
#include "engine/Engine.h"
#include "engine/EventHandler.h"
#include "engine/ParameterInterfaceAsync.h"

#include "tests/engine/TestPatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace PatchEngine
{
namespace
{

using namespace Testing;

constexpr double sampleRate = 48000;
constexpr Index blockFrames = 64;
// 64 × 1000 / 48000 = 1.333… ms per block.
constexpr double blockMs = blockFrames * 1000.0 / sampleRate;

struct RecordingHandler : EventHandler
{
    std::vector<ParameterEvent> parameters;
    // Counts eventsAvailable calls, while parameters records what drainEvents or the engine
    // delivers.
    int available = 0;

    void eventsAvailable() override { ++available; }
    void onParameterEvent(const ParameterEvent& event) override { parameters.push_back(event); }
};

// An engine hosting the test patcher, prepared for 64-frame blocks at 48 kHz.
struct EngineFixture
{
    Engine engine;
    // Owned by the engine after the constructor runs; the pointer stays valid while the engine
    // lives.
    TestPatcher* patcher = new TestPatcher();
    std::vector<double> in0 = std::vector<double>(blockFrames, 0.25),
                        in1 = std::vector<double>(blockFrames, -0.5), out0, out1;

    EngineFixture()
    {
        engine.setPatcher(UniquePtr<PatcherInterface>(patcher));
        // The engine must be prepared before render calls process.
        engine.prepareToProcess(sampleRate, blockFrames);
        out0.resize(blockFrames);
        out1.resize(blockFrames);
    }

    void render(int blocks = 1)
    {
        const double* ins[] = {in0.data(), in1.data()};
        double* outs[] = {out0.data(), out1.data()};
        for (int b = 0; b < blocks; ++b)
            engine.process(ins, 2, outs, 2, blockFrames);
    }
};

class AsyncInterface : public ::testing::TestWithParam<ParameterEventInterface::Type>
{
protected:
    EngineFixture f;
    RecordingHandler handler;
};

INSTANTIATE_TEST_SUITE_P(BothQueuedKinds, AsyncInterface,
                         ::testing::Values(ParameterEventInterface::AsyncSingleProducer,
                                           ParameterEventInterface::AsyncMultiProducer),
                         [](const auto& info)
                         {
                             return info.param == ParameterEventInterface::AsyncSingleProducer
                                        ? "SingleProducer"
                                        : "MultiProducer";
                         });

// The patcher exposes four parameters, and a new interface copies their initial values into its
// shadow.
TEST_P(AsyncInterface, StartsWithThePatchersValues)
{
    auto pi = f.engine.createParameterInterface(GetParam(), nullptr);
    ASSERT_EQ(pi->getNumParameters(), 4u);
    for (ParameterIndex i = 0; i < 4; ++i)
        EXPECT_EQ(pi->getParameterValue(i), Testing::defaultParameters[i].initial)
            << "parameter " << i;
}

TEST_P(AsyncInterface, SetValueIsConstrainedAtOnceAndReachesThePatchAtTheNextBlock)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double set, expected;
    } cases[] = {{5000, 800}, {-3, 0}, {inf, 800}, {-inf, 0}, {250, 250}};

    auto pi = f.engine.createParameterInterface(GetParam(), nullptr);
    for (const auto& c : cases)
    {
        // The shadow holds the constrained value immediately, but the patch sees it only after the
        // next render.
        pi->setParameterValue(gain, c.set, 0);
        EXPECT_EQ(pi->getParameterValue(gain), c.expected)
            << "shadow after setting " << c.set << " before any block";
        f.render();
        EXPECT_EQ(f.patcher->getParameterValue(gain), c.expected)
            << "patch value after setting " << c.set;
    }
}

TEST_P(AsyncInterface, NanIsIgnoredAndNeverReachesThePatch)
{
    auto pi = f.engine.createParameterInterface(GetParam(), nullptr);
    pi->setParameterValue(gain, 300, 0);
    pi->setParameterValue(gain, std::numeric_limits<double>::quiet_NaN(), 0);
    // A NaN sent by either route is dropped, so only the change to 300 reaches the patch.
    pi->scheduleEvent(
        ParameterEvent{gain, 0, std::numeric_limits<double>::quiet_NaN(), nullptr, nullptr});
    EXPECT_EQ(pi->getParameterValue(gain), 300) << "a NaN replaced the shadow value";
    f.render();
    ASSERT_EQ(f.patcher->changes.size(), 1u) << "the NaN changes reached the patch";
    EXPECT_EQ(f.patcher->changes[0].value, 300);
    EXPECT_EQ(f.patcher->getParameterValue(gain), 300);
}

TEST_P(AsyncInterface, IndexBeyondTheCountReadsZeroAndChangesNothing)
{
    auto pi = f.engine.createParameterInterface(GetParam(), nullptr);
    // Index 4 is one past the four parameters.
    pi->setParameterValue(4, 1, 0);
    pi->setParameterValue(INVALID_INDEX, 1, 0);
    EXPECT_EQ(pi->getParameterValue(4), 0);
    EXPECT_EQ(pi->getParameterValue(INVALID_INDEX), 0);
    f.render();
    EXPECT_EQ(f.patcher->changes.size(), 0u);
    for (ParameterIndex i = 0; i < 4; ++i)
        EXPECT_EQ(pi->getParameterValue(i), Testing::defaultParameters[i].initial);
}

TEST_P(AsyncInterface, ChangesArriveInCallOrderAtTheBlockStart)
{
    auto pi = f.engine.createParameterInterface(GetParam(), nullptr);
    // Three blocks move the clock to 4 ms, so a block start of 0 is not confused with the times
    // passed in below.
    f.render(3);
    const MillisecondTime blockStart = f.engine.getCurrentTime();

    // Time 0 lies in the past, so both mix changes are moved to the block start.
    pi->setParameterValue(mix, 0.2, 0);
    pi->setParameterValue(mix, 0.7, 0);
    // A time inside the coming block is kept; only past times move to the block start.
    pi->setParameterValue(gain, 5, blockStart + 0.5);
    f.render();

    ASSERT_EQ(f.patcher->changes.size(), 3u);
    const auto& first = f.patcher->changes[0];
    const auto& second = f.patcher->changes[1];
    const auto& third = f.patcher->changes[2];
    EXPECT_EQ(first.index, mix);
    EXPECT_EQ(first.value, 0.2) << "changes of one thread arrived out of call order";
    EXPECT_EQ(first.time, blockStart);
    EXPECT_EQ(second.value, 0.7);
    EXPECT_EQ(second.time, blockStart);
    EXPECT_EQ(third.index, gain);
    EXPECT_EQ(third.time, blockStart + 0.5);
    EXPECT_EQ(f.patcher->getParameterValue(mix), 0.7);
}

TEST_P(AsyncInterface, PatchChangesReachTheShadowAtPushesEvery15Milliseconds)
{
    auto pi = f.engine.createParameterInterface(GetParam(), nullptr);
    // Block 0 pushes at once. With 64-frame blocks (1.33 ms) the next pushes are at the
    // first block starting 15 ms or more after the previous push: blocks 12 and 24.
    f.render();
    // Makes a change from inside the patch, which the interface sees only at a push; until then
    // rt60 reads its initial 2.
    f.patcher->changeFromPatch(int(rt60), 42);
    for (int block = 1; block < 12; ++block)
    {
        f.render();
        ASSERT_EQ(pi->getParameterValue(rt60), 2) << "pushed early, after block " << block;
    }
    // Block 11 starts at 14.67 ms, which is under 15, and block 12 starts at 16 ms; the next push
    // needs a start of 31 ms or later, which is block 24 at 32 ms.
    f.render(); // block 12
    EXPECT_EQ(pi->getParameterValue(rt60), 42) << "no push at block 12 (t = 16 ms)";

    f.patcher->changeFromPatch(int(rt60), 7);
    for (int block = 13; block < 24; ++block)
    {
        f.render();
        ASSERT_EQ(pi->getParameterValue(rt60), 42) << "pushed early, after block " << block;
    }
    f.render(); // block 24
    EXPECT_EQ(pi->getParameterValue(rt60), 7) << "no push at block 24 (t = 32 ms)";
    // After 25 rendered blocks the clock reads 25 × 1.333 ms = 33.33 ms.
    EXPECT_NEAR(f.engine.getCurrentTime(), 25 * blockMs, 1e-9);
}

TEST_P(AsyncInterface, HandlerSeesPatchChangesButNotTheEchoOfItsOwn)
{
    auto pi = f.engine.createParameterInterface(GetParam(), &handler);
    EXPECT_EQ(handler.getParameterInterface(), pi.get());

    pi->setParameterValue(gain, 300, 0);
    // available becomes 1 because the push queued the echo, but draining reports nothing, since
    // the change came from this same interface.
    f.render(); // dispatches the change; the block-0 push queues its echo
    EXPECT_EQ(handler.available, 1) << "the handler was not told about queued events";
    pi->drainEvents();
    EXPECT_TRUE(handler.parameters.empty()) << "the echo of an own change was reported";

    f.patcher->changeFromPatch(int(rt60), 42);
    // Blocks 1 to 12 bring the clock to the push at block 12.
    f.render(12); // up to the push at block 12
    pi->drainEvents();
    ASSERT_EQ(handler.parameters.size(), 1u) << "a change made by the patch was not reported";
    EXPECT_EQ(handler.parameters[0].index, rt60);
    EXPECT_EQ(handler.parameters[0].value, 42);
    // Changes that start in the patch carry no source interface.
    EXPECT_EQ(handler.parameters[0].source, nullptr);
    EXPECT_EQ(pi->getParameterValue(rt60), 42);

    // Blocks with nothing dirty tell the handler nothing.
    const int told = handler.available;
    f.render(12);
    EXPECT_EQ(handler.available, told);
}

struct SyncFixture : ::testing::Test
{
    EngineFixture f;
    RecordingHandler handler;
};

TEST_F(SyncFixture, TriggerDispatchesAtOnceWithoutAdvancingTheClock)
{
    // No handler is needed; the event is dispatched inside setParameterValue at the time given,
    // here 10.
    auto trigger = f.engine.createParameterInterface(ParameterEventInterface::Trigger, nullptr);
    trigger->setParameterValue(gain, std::numeric_limits<double>::quiet_NaN(), 5);
    EXPECT_EQ(f.patcher->changes.size(), 0u) << "a NaN reached the patch";
    trigger->setParameterValue(gain, 500, 10);
    ASSERT_EQ(f.patcher->changes.size(), 1u) << "the event waited for a block";
    EXPECT_EQ(f.patcher->changes[0].value, 500);
    EXPECT_EQ(f.patcher->changes[0].time, 10);
    EXPECT_EQ(f.engine.getCurrentTime(), 0) << "a trigger rendered or advanced the clock";
    EXPECT_EQ(f.patcher->processCalls, 0u);
}

TEST_F(SyncFixture, SyncHandlerHearsPatchChangesWithinTheBlockAndNotRepeatedOwnEchoes)
{
    auto sync = f.engine.createParameterInterface(ParameterEventInterface::Sync, &handler);

    f.patcher->changeFromPatch(int(rt60), 42);
    f.render();
    // No drain is needed, and the event carries the sync interface as its source, unlike the null
    // source seen on the queued path.
    ASSERT_EQ(handler.parameters.size(), 1u) << "a patch change did not reach the handler at once";
    EXPECT_EQ(handler.parameters[0].value, 42);
    EXPECT_EQ(handler.parameters[0].source, sync.get());

    // The first own change is news to the handler's cache; the same value again is an echo.
    sync->setParameterValue(gain, 300, 0);
    f.render();
    sync->setParameterValue(gain, 300, 0);
    f.render();
    // The two events are rt60's 42 and the first change to 300; the repeated 300 is treated as an
    // echo.
    EXPECT_EQ(handler.parameters.size(), 2u) << "an own echo was reported twice";
    EXPECT_EQ(sync->getParameterValue(gain), 300);
}

TEST_F(SyncFixture, DestroyingASyncInterfaceLeavesTheActiveList)
{
    auto sync = f.engine.createParameterInterface(ParameterEventInterface::Sync, &handler);
    // Creating a Sync interface registers it with the engine, and destroying it removes the
    // registration.
    ASSERT_EQ(f.engine.getActiveInterfaces().size(), 1u);
    sync.reset();
    EXPECT_TRUE(f.engine.getActiveInterfaces().empty());
    f.render(); // must not reach the destroyed interface
}

} // namespace
} // namespace PatchEngine
