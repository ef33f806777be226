/*
 * Checks the growth and ordering of the engine's event queues with 3000 items each. The
 * single-producer queue is filled and drained on one thread and must return every item in order,
 * then report empty. For the multi-producer queue, three threads enqueue concurrently and are
 * joined before draining; only each producer's own order is checked, since items from different
 * producers may interleave.
 */
#include "engine/EventQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace PatchEngine
{
namespace
{

// Items well beyond the initial room (255 single-producer, 128 multi-producer), so the
// queues must grow without losing or reordering anything.
constexpr int itemCount = 3000;

TEST(ParamQueue, SingleProducerGrowsAndKeepsOrder)
{
    SingleProducerEventQueue<int> queue;
    for (int i = 0; i < itemCount; ++i)
        queue.enqueue(i);
    int item = -1;
    for (int i = 0; i < itemCount; ++i)
    {
        ASSERT_TRUE(queue.dequeue(item)) << "item " << i << " was lost";
        ASSERT_EQ(item, i) << "items came out of order";
    }
    // dequeue returns false once the queue holds nothing.
    EXPECT_FALSE(queue.dequeue(item)) << "an empty queue produced an item";
}

TEST(ParamQueue, MultiProducerKeepsEachProducersOrder)
{
    MultiProducerEventQueue<int> queue;
    constexpr int producers = 3;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back(
            [&queue, p]
            {
                for (int i = 0; i < itemCount; ++i)
                    queue.enqueue(p * itemCount + i);
            });
    for (auto& t : threads)
        t.join();

    std::vector<int> next(producers, 0);
    int item = 0, total = 0;
    while (queue.dequeue(item))
    {
        const int p = item / itemCount;
        // A lost, duplicated or reordered item breaks this sequence check, and the total below
        // catches any item missing at the end.
        ASSERT_EQ(item % itemCount, next[p]) << "producer " << p << " was reordered";
        ++next[p];
        ++total;
    }
    EXPECT_EQ(total, producers * itemCount);
}

} // namespace
} // namespace PatchEngine
