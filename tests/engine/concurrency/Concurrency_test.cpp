// Several threads change parameters and create and delete parameter interfaces while
// another renders blocks. Meant to run under ThreadSanitizer as well as plainly.

#include "engine/CoreObject.h"
#include "engine/Engine.h"
#include "engine/EventHandler.h"

#include "tests/engine/TestPatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace PatchEngine
{
namespace
{

using namespace Testing;

constexpr Index frames = 64;
constexpr int renderedBlocks = 1500;
constexpr int minimumChurnCycles = 200;

// eventsAvailable arrives on the audio thread, the drain on the creating thread.
struct CountingHandler : EventHandler
{
    std::atomic<int> available{0};
    int parameterEvents = 0;

    void eventsAvailable() override { available.fetch_add(1); }
    void onParameterEvent(const ParameterEvent&) override { ++parameterEvents; }
};

TEST(Concurrency, ParameterChangesAndInterfaceChurnWhileBlocksRender)
{
    auto* patcher = new TestPatcher();
    CoreObject core{UniquePtr<PatcherInterface>(patcher)};
    ASSERT_TRUE(core.prepareToProcess(48000, frames));
    Engine& engine = core.getEngine();

    std::atomic<bool> rendering{true};
    std::atomic<int> blocksDone{0};
    std::atomic<int> churnCycles{0};

    // Producers make a few changes per block and then wait for the audio thread, so that
    // the queues stay short however slowly a sanitizer lets the blocks render.
    auto paceToBlocks = [&]
    {
        thread_local int changes = 0;
        if (++changes % 4 != 0)
            return;
        const int seen = blocksDone.load();
        while (rendering.load() && blocksDone.load() == seen)
            std::this_thread::yield();
    };

    std::thread audio(
        [&]
        {
            std::vector<float> left(frames, 0.1f), right(frames, -0.1f);
            float* channels[] = {left.data(), right.data()};
            // Renders at least until the interface threads have come and gone many times,
            // however the threads are scheduled.
            for (int b = 0; b < renderedBlocks || churnCycles.load() < minimumChurnCycles; ++b)
            {
                if (b % 200 == 0)
                    patcher->changeFromPatch(int(rt60), double(b % 100));
                core.process(channels, 2, channels, 2, frames);
                blocksDone.fetch_add(1);
            }
            rendering.store(false);
        });

    // One producer raises "gain" step by step: its order must survive the shared queue.
    std::thread rising(
        [&]
        {
            double v = 0;
            while (rendering.load())
            {
                core.setParameterValue(gain, v, 0);
                v = v < 800 ? v + 1 : 800;
                paceToBlocks();
            }
        });

    std::vector<std::thread> others;
    for (int t = 0; t < 2; ++t)
        others.emplace_back(
            [&, t]
            {
                double sink = 0;
                for (int i = 0; rendering.load(); ++i)
                {
                    core.setParameterValue(t == 0 ? mix : mode, (i % 10) / 10.0, 0);
                    core.setParameterValueNormalized(mode, (i % 7) / 7.0, 0);
                    sink += core.getParameterValue(rt60) + core.getParameterValue(gain);
                    paceToBlocks();
                }
                EXPECT_TRUE(std::isfinite(sink));
            });

    // Interfaces of both queued kinds come and go, with and without a handler.
    for (int t = 0; t < 2; ++t)
        others.emplace_back(
            [&, t]
            {
                CountingHandler handler;
                for (int i = 0; rendering.load(); ++i)
                {
                    const auto type = (i + t) % 2 == 0
                                          ? ParameterEventInterface::AsyncSingleProducer
                                          : ParameterEventInterface::AsyncMultiProducer;
                    auto pi =
                        engine.createParameterInterface(type, i % 3 == 0 ? &handler : nullptr);
                    pi->setParameterValue(mode, t == 0 ? 0.5 : -0.5, 0);
                    (void)pi->getParameterValue(rt60);
                    const int seen = blocksDone.load();
                    while (rendering.load() && blocksDone.load() < seen + 2)
                        std::this_thread::yield();
                    pi->drainEvents();
                    churnCycles.fetch_add(1);
                }
            });

    audio.join();
    rising.join();
    for (auto& t : others)
        t.join();

    // Every deleted interface has left the active list after one more block.
    core.process(nullptr, 0, nullptr, 0, frames);
    EXPECT_EQ(engine.getActiveInterfaces().size(), 1u) << "a deleted interface stayed active";

    double lastGain = -1;
    for (std::size_t i = 0; i < patcher->changes.size(); ++i)
    {
        const auto& e = patcher->changes[i];
        if (e.index != gain)
            continue;
        ASSERT_GE(e.value, lastGain) << "changes of one thread were reordered";
        lastGain = e.value;
    }
    EXPECT_FALSE(patcher->overrun.load());

    core.setParameterValue(mix, 0.125, 0);
    core.process(nullptr, 0, nullptr, 0, frames);
    EXPECT_EQ(patcher->getParameterValue(mix), 0.125) << "the engine stopped taking changes";
}

} // namespace
} // namespace PatchEngine
