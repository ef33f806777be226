/*
 * Tests how Engine swaps one patcher for another. setPatcher waits for a block that is already
 * rendering, and while the installation runs the engine skips blocks and refuses preparation and
 * presets. The new patcher receives the old one's state and preparation, and only the events
 * reclaimed for it. The fixture holds an audio thread inside patcher A's block with a BlockGate,
 * so a test can watch the engine in the middle of an installation, including one that times out.
 * Patchers write their calls to a SharedLog, and the tests compare the order of those entries.
 */
#include "tests/engine/TestPatcher.h"

#include "engine/Engine.h"
#include "engine/state/PatcherState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace PatchEngine
{
namespace
{

using namespace std::chrono_literals;
using Testing::BlockGate;
using Testing::ClockReceiver;
using Testing::owned;
using Testing::SharedLog;
using Testing::TestPatcher;

// Renders one stereo block; the outputs start at `fill` so an untouched buffer shows.
std::vector<double> renderBlock(Engine& engine, Index frames = 64, double fill = 0)
{
    // Both channels start at fill, so a skipped block leaves every sample at fill. The result
    // holds left then right, 2 × frames values in all.
    std::vector<double> left(frames, fill), right(frames, fill);
    double* outputs[] = {left.data(), right.data()};
    engine.process(nullptr, 0, outputs, 2, frames);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Polls the condition every millisecond. Returns true as soon as it holds, or false once the limit
// has passed.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = 5s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// An engine with patcher "A" installed and prepared, and an audio thread held inside its block
// until the test opens the gate.
class EngineInABlock : public ::testing::Test
{
protected:
    // Installs and prepares A at 48000 Hz with 64 frames, then starts the audio thread with the
    // gate armed. It returns only after the block has entered A, so the test runs while that block
    // is held.
    void holdABlock()
    {
        first = new TestPatcher(log, "A");
        ASSERT_TRUE(engine.setPatcher(owned(first)));
        ASSERT_TRUE(engine.prepareToProcess(48000, 64));
        first->gate = &gate;
        audio = std::thread([this] { renderBlock(engine); });
        gate.waitUntilEntered();
    }

    void finishTheBlock()
    {
        gate.open();
        audio.join();
    }

    // If a test returns early, this still opens the gate and joins, so no joinable std::thread is
    // destroyed, which would call std::terminate.
    ~EngineInABlock() override
    {
        if (audio.joinable())
            finishTheBlock();
    }

    SharedLog log;
    Engine engine;
    // The engine owns this patcher once it is installed; the raw pointer only reads A's counters
    // and compares it with getPatcher.
    TestPatcher* first = nullptr;
    BlockGate gate;
    std::thread audio;
};

TEST_F(EngineInABlock, InstallationWaitsForTheBlockThatIsRendering)
{
    holdABlock();

    std::atomic<bool> done{false};
    bool result = false;
    std::thread installer(
        [&]
        {
            result = engine.setPatcher(owned(new TestPatcher(log, "B")));
            done = true;
        });
    // Waits until the installer has reached the engine or finished. The 30 ms sleep that follows
    // is the window in which an engine that does not wait would have completed.
    ASSERT_TRUE(waitFor([&] { return engine.isInstalling() || done; }));
    // Time for an engine that does not wait to swap the patcher under the block.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(done) << "the installation finished while a block was still rendering";

    finishTheBlock();
    installer.join();

    EXPECT_TRUE(result);
    // The log order shows that A's block finished before A was destroyed and before B was
    // initialized.
    EXPECT_LT(log.find("A block done"), log.find("A destroyed"))
        << "the old patcher was destroyed inside its own block";
    EXPECT_LT(log.find("A block done"), log.find("B initialize"));
    EXPECT_FALSE(engine.isInstalling());
}

TEST(EngineInstall, ServicesStartedDuringTheInstallationChangeNothing)
{
    SharedLog log;
    Engine engine;
    ASSERT_TRUE(engine.setPatcher(owned(new TestPatcher(log, "A"))));
    ASSERT_TRUE(engine.prepareToProcess(48000, 64));
    renderBlock(engine);
    const MillisecondTime timeBefore = engine.getCurrentTime();

    std::vector<double> output;
    MillisecondTime timeAfterBlock = -1;
    Index blocksRendered = 99;
    bool prepared = true;
    bool dummy = false;

    auto* next = new TestPatcher(log, "B");
    // onInitialize runs inside setPatcher, so every call made here finds the engine in the middle
    // of an installation.
    next->onInitialize = [&](TestPatcher& self)
    {
        // A block that starts on the audio thread while the installation runs.
        std::thread audio([&] { output = renderBlock(engine, 64, 7.0); });
        audio.join();
        timeAfterBlock = engine.getCurrentTime();
        blocksRendered = self.processCalls;

        // This request for 96000 Hz and 32 frames must be refused, so B keeps the 48000 Hz and 64
        // frames taken over from A.
        prepared = engine.prepareToProcess(96000, 32);
        dummy = engine.getPresetSync()->isDummy();
        auto preset = std::make_unique<PatcherState>();
        preset->add("gain", 0.9);
        engine.setPresetSync(std::move(preset));
    };
    ASSERT_TRUE(engine.setPatcher(owned(next)));

    // 2 channels × 64 frames = 128 samples, all still at the 7.0 fill.
    EXPECT_EQ(output, std::vector<double>(128, 7.0)) << "a skipped block wrote its outputs";
    EXPECT_EQ(timeAfterBlock, timeBefore) << "a skipped block advanced the clock";
    EXPECT_EQ(blocksRendered, 0u);
    EXPECT_FALSE(prepared) << "preparation must be refused during an installation";
    EXPECT_TRUE(dummy) << "a preset captured during an installation must be a dummy";
    EXPECT_FALSE(log.contains("B setPreset")) << "a preset was applied during an installation";
    EXPECT_EQ(next->getParameterValue(Testing::gain), Testing::defaultParameters[0].initial);
    // The installation itself prepares the new patcher as the old one was.
    EXPECT_EQ(next->getSampleRate(), 48000);
    EXPECT_EQ(next->getMaxBlockSize(), 64u);
    // The rate is still A's 48000 Hz because the 96000 request was refused, giving 1000 / 48000 ms
    // per sample.
    EXPECT_EQ(engine.getMsPerSample(), 1000.0 / 48000);
}

TEST(EngineInstall, PreparesTheNewPatcherOnlyWhenTheOldOneWasPrepared)
{
    const struct
    {
        const char* what;
        double rate;
        Index block;
        bool expectPrepare;
    } cases[] = {
        {"never prepared", 0, 0, false},
        {"prepared", 44100, 256, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SharedLog log;
        Engine engine;
        ASSERT_TRUE(engine.setPatcher(owned(new TestPatcher(log, "A"))));
        // Only the "prepared" case prepares A, directly on the patcher. B is expected to get the
        // same rate and block size, and to be prepared only after its initialize.
        if (c.rate != 0 || c.block != 0)
            engine.getPatcher()->prepareToProcess(c.rate, c.block, false);

        auto* next = new TestPatcher(log, "B");
        ASSERT_TRUE(engine.setPatcher(owned(next)));
        EXPECT_EQ(log.contains("B prepare"), c.expectPrepare);
        EXPECT_EQ(next->getSampleRate(), c.rate);
        EXPECT_EQ(next->getMaxBlockSize(), c.block);
        if (c.expectPrepare)
        {
            EXPECT_LT(log.find("B initialize"), log.find("B prepare"));
        }
    }
}

TEST_F(EngineInABlock, InstallationTimeOutKeepsTheOldPatcher)
{
    // With a 50 ms limit while A's block is held, setPatcher must give up, keep A installed and
    // destroy B without initializing it.
    engine.setInstallationTimeout(50ms);
    holdABlock();

    EXPECT_FALSE(engine.setPatcher(owned(new TestPatcher(log, "B"))));
    EXPECT_EQ(engine.getPatcher(), first);
    EXPECT_FALSE(engine.isInstalling()) << "a timed-out installation left the engine locked";
    EXPECT_FALSE(log.contains("B initialize"));
    EXPECT_TRUE(log.contains("B destroyed")) << "the refused patcher leaked";

    finishTheBlock();
    renderBlock(engine);
    // Two calls: the block that was held during the time-out and the block rendered afterwards.
    EXPECT_EQ(first->processCalls, 2u) << "the old patcher stopped rendering after the time-out";
}

TEST(EngineInstall, NullPatcherInstallsTheEmptyPatcherAndReportsFalse)
{
    SharedLog log;
    Engine engine;
    // Three parameters; the first and the third share the identifier "gain".
    auto* first =
        new TestPatcher(log, "A", {{"gain", 0, 1, 0.1}, {"mix", 0, 1, 0.2}, {"gain", 0, 1, 0.3}});
    ASSERT_TRUE(engine.setPatcher(owned(first)));
    EXPECT_EQ(engine.getParameterIndexForID("gain"), 0u)
        << "a shared identifier maps to its first index";
    EXPECT_EQ(engine.getParameterIndexForID("mix"), 1u);

    // A null patcher puts an empty patcher in place and reports false; with no parameters left,
    // earlier identifiers map to INVALID_INDEX.
    EXPECT_FALSE(engine.setPatcher(nullptr));
    ASSERT_NE(engine.getPatcher(), nullptr);
    EXPECT_TRUE(log.contains("A destroyed"));
    EXPECT_EQ(engine.getNumParameters(), 0u);
    EXPECT_EQ(engine.getParameterIndexForID("gain"), INVALID_INDEX);
    EXPECT_FALSE(engine.isInstalling());
}

TEST(EngineInstall, CarriesStateAndOnlyReclaimedEventsToTheNewPatcher)
{
    SharedLog log;
    Engine engine;
    auto* first = new TestPatcher(log, "A");
    // A's state value 5 is expected to reach B's initialize as carriedIn.
    first->carriedOut = 5;
    ASSERT_TRUE(engine.setPatcher(owned(first)));
    ASSERT_TRUE(engine.prepareToProcess(48000, 64));

    ClockReceiver survivor(log, "S");
    ClockReceiver orphan(log, "O");
    // Saved before the swap because updatePatcherEventTarget needs the old top-level target to
    // find the events aimed at it.
    const EventTarget* oldTop = first;
    // Clock events at times 1, 2 and 3 target S, O and A; the parameter change that follows has no
    // target.
    engine.scheduleClockEvent(&survivor, 1, 0);
    engine.scheduleClockEvent(&orphan, 2, 0);
    engine.scheduleClockEvent(first, 3, 0);
    engine.scheduleParameterChange(1, 0.75, 0); // no target: stays pending

    auto* next = new TestPatcher(log, "B");
    // During an installation, targeted events are held back. Here S's event is reclaimed, A's
    // event is moved to B, and O's is left unclaimed, so O's event is expected never to arrive.
    next->onInitialize = [&](TestPatcher& self)
    {
        engine.rescheduleEventTarget(&survivor);
        engine.updatePatcherEventTarget(oldTop, &self);
    };
    ASSERT_TRUE(engine.setPatcher(owned(next)));
    EXPECT_EQ(next->carriedIn, 5) << "the old patcher's state did not reach initialize";
    EXPECT_LT(log.find("A getState"), log.find("A destroyed"));

    renderBlock(engine);
    EXPECT_TRUE(log.contains("S clock 1")) << "a rescheduled event was lost";
    EXPECT_TRUE(log.contains("B clock 3")) << "a retargeted event did not reach the new target";
    EXPECT_TRUE(log.contains("B parameter 1")) << "an untargeted event did not stay pending";
    EXPECT_FALSE(log.contains("O clock 2")) << "an unclaimed targeted event was delivered";
    EXPECT_FALSE(log.contains("A clock 3"));
    EXPECT_EQ(next->getParameterValue(Testing::mix), 0.75);

    // Outside an installation there is no holding area to reclaim from.
    engine.scheduleClockEvent(&orphan, 4, 0);
    engine.rescheduleEventTarget(&orphan);
    renderBlock(engine);
    const auto lines = log.get();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "O clock 4"), 1);
}

} // namespace
} // namespace PatchEngine
