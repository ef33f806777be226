// The audio path makes no heap allocation from the first block after preparation on, whatever the
// block lengths. Every heap allocation of this program is counted.

#include "engine/CoreObject.h"
#include "engine/Engine.h"

#include "tests/engine/TestPatcher.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace PatchEngine
{
namespace
{

using Testing::TestPatcher;

struct Host
{
    TestPatcher* patcher = new TestPatcher();
    CoreObject core{UniquePtr<PatcherInterface>(patcher)};
    std::vector<float> left = std::vector<float>(4096, 0.25f);
    std::vector<float> right = std::vector<float>(4096, -0.25f);

    // Allocations made by one in-place block.
    long process(Index frames)
    {
        float* channels[] = {left.data(), right.data()};
        const long before = TestSupport::heapAllocations();
        core.process(channels, 2, channels, 2, frames);
        return TestSupport::heapAllocations() - before;
    }
};

TEST(NoAllocation, RepeatedBlocksWithQueuedChangesDoNotAllocate)
{
    Host host;
    ASSERT_TRUE(host.core.prepareToProcess(48000, 64));
    host.core.setParameterValue(0, 1, 0);
    host.process(64); // warm-up

    for (int block = 0; block < 100; ++block)
    {
        // Queued by the caller's thread, which pays for any growth of the queue.
        host.core.setParameterValue(0, 400 + block, 0);
        host.core.setParameterValue(1, (block % 10) / 10.0, 0);
        host.core.setParameterValueNormalized(3, 0.5, 0);
        if (block % 20 == 0)
            host.patcher->changeFromPatch(2, block); // reported back through a push
        EXPECT_EQ(host.process(64), 0) << "block " << block << " allocated";
    }
    EXPECT_EQ(host.patcher->getParameterValue(0), 499) << "the changes did not arrive";
}

TEST(NoAllocation, BlocksOfAnyLengthUpToThePreparedMaximumDoNotAllocate)
{
    Host host;
    ASSERT_TRUE(host.core.prepareToProcess(48000, 512));
    // Hosts that split blocks at loop or automation points vary the length every cycle.
    const Index lengths[] = {480, 32, 512, 100, 412, 1, 511, 2, 256, 512, 7};
    for (Index frames : lengths)
    {
        host.core.setParameterValue(1, double(frames % 10) / 10.0, 0);
        EXPECT_EQ(host.process(frames), 0) << "a block of " << frames << " frames allocated";
    }
}

TEST(NoAllocation, PreparingForALargerMaximumReservesAtPreparationOnly)
{
    Host host;
    ASSERT_TRUE(host.core.prepareToProcess(48000, 64));
    EXPECT_EQ(host.process(64), 0);
    ASSERT_TRUE(host.core.prepareToProcess(48000, 1024));
    EXPECT_EQ(host.process(1024), 0) << "the first block after preparation allocated";
    ASSERT_TRUE(host.core.prepareToProcess(48000, 128));
    EXPECT_EQ(host.process(1000), 0) << "a smaller maximum after a larger one allocated";
    EXPECT_FALSE(host.patcher->overrun.load()) << "the patcher got more than its maximum";
}

TEST(NoAllocation, ASplitLongBlockDoesNotAllocate)
{
    Host host;
    ASSERT_TRUE(host.core.prepareToProcess(48000, 64));
    host.core.setParameterValue(1, 0.3, 0);
    EXPECT_EQ(host.process(1000), 0) << "rendering a long block in pieces allocated";
    EXPECT_FALSE(host.patcher->overrun.load());
}

} // namespace
} // namespace PatchEngine
