// The value list, the message-tag hash and the shared records.

#include "engine/EventList.h"
#include "engine/Types.h"

#include <gtest/gtest.h>

namespace PatchEngine
{
namespace
{

// Capacity only grows when the length exceeds it, becoming the length rounded down to a multiple
// of 8, plus 8.
TEST(ListBase, CapacityGrowsToTheRequiredLengthRoundedDownToEightPlusEight)
{
    struct Step
    {
        std::size_t length;
        std::size_t capacity;
    };
    // Trace: pushing the 9th value needs room for 9, which rounds down to 8 and adds 8 for 16. At
    // length 8 the first 8 slots still suffice, and 40 is reached through 32 and then 40.
    const Step steps[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {40, 40}, {41, 48}};
    listbase list;
    // An empty list allocates nothing.
    EXPECT_EQ(list.capacity(), 0u);
    for (const Step& step : steps)
    {
        while (list.size() < step.length)
            list.push(double(list.size()));
        EXPECT_EQ(list.capacity(), step.capacity) << "after growing to " << step.length;
    }
    for (std::size_t i = 0; i < list.size(); ++i)
        ASSERT_EQ(list[i], double(i)) << "content lost while growing";

    listbase sized;
    // 23 rounds down to 16, plus 8 gives 24.
    sized.resize(23);
    EXPECT_EQ(sized.capacity(), 24u);
    EXPECT_EQ(sized[22], 0.0) << "new elements must be zero";
    sized.resize(2);
    EXPECT_EQ(sized.capacity(), 24u) << "shrinking keeps the room";
}

TEST(ListBase, OutOfRangeReadsYieldZeroAndPrintOncePerFlag)
{
    listbase list{1.5, 2.5};
    std::atomic<bool> flag{false};

    testing::internal::CaptureStdout();
    // The first out-of-range read prints and sets the flag; the second stays silent because the
    // flag is already set.
    EXPECT_EQ(list.read(2, flag), 0.0);
    EXPECT_EQ(list.read(100, flag), 0.0);
    // An in-range read prints nothing, whatever the flag says.
    EXPECT_EQ(list.read(1, flag), 2.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "list index out of range\n");

    // Writes beyond the end land in a scratch slot and are lost.
    testing::internal::CaptureStdout();
    list[5] = 42;
    EXPECT_EQ(list[5], 0.0);
    const listbase& constList = list;
    EXPECT_EQ(constList[7], 0.0);
    const std::string printed = testing::internal::GetCapturedStdout();
    // These accesses use the engine's own flag, which an earlier test in the same process may
    // already have set, so either output is accepted.
    EXPECT_TRUE(printed.empty() || printed == "list index out of range\n")
        << "the engine's flag prints at most once: " << printed;
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list, (listbase{1.5, 2.5}));
}

TEST(ListBase, EditingOperationsKeepOrder)
{
    listbase list{2, 3};
    list.unshift(1);
    list.push(4);
    // Appending the list to itself doubles it to eight elements.
    list.concat(list);
    EXPECT_EQ(list, (listbase{1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_EQ(list.shift(), 1);
    EXPECT_EQ(list.pop(), 4);
    EXPECT_EQ(list, (listbase{2, 3, 4, 1, 2, 3}));

    listbase copy = list;
    copy[0] = 9;
    EXPECT_EQ(list[0], 2) << "a copy must not share storage";
    listbase moved = std::move(copy);
    EXPECT_EQ(moved[0], 9);
    copy = moved;
    EXPECT_EQ(copy, moved);

    listbase empty;
    // Removing from an empty list returns 0.
    EXPECT_EQ(empty.pop(), 0);
    EXPECT_EQ(empty.shift(), 0);
}

TEST(ListBase, MessageTagsHashBytesAsSignedValues)
{
    struct Case
    {
        const char* text;
        MessageTag tag;
    };
    // Each step computes tag × 65599 + signed byte in 32 bits; for example "ab" is 97 × 65599 + 98
    // = 6363201.
    const Case cases[] = {
        {"", 0u},
        {"a", 97u},
        {"ab", 6363201u},
        {"setup", 401812605u},
        {"format", 927111127u},
        {"\xff", 0xFFFFFFFFu},         // byte 255 counts as -1
        {"a\xe9", 97u * 65599u - 23u}, // byte 233 counts as -23
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(messageTag(c.text), c.tag) << '"' << c.text << '"';
        // StringHasher must agree with messageTag, widened to size_t.
        EXPECT_EQ(StringHasher()(c.text), std::size_t(c.tag)) << '"' << c.text << '"';
    }
    static_assert(messageTag("a") == 97, "tags must be usable as constants");
}

TEST(ListBase, EventListInsertsAfterEqualTimes)
{
    EventList<EventVariant> events;
    EXPECT_GE(events.capacity(), 256u);
    // Trace: 1@2 and 2@1 give [2,1]; 3@2 goes after 1 to give [2,1,3]; the empty event at time 0
    // goes to the front; 4@1 goes after 2, giving [0,2,4,1,3].
    events.addEvent(ClockEvent{1, 2.0});
    events.addEvent(ClockEvent{2, 1.0});
    events.addEvent(ClockEvent{3, 2.0});
    events.addEvent(EmptyEvent{}); // reads as time 0
    events.addEvent(ClockEvent{4, 1.0});

    std::vector<ClockId> order;
    for (const EventVariant& e : events)
        order.push_back(std::holds_alternative<ClockEvent>(e) ? std::get<ClockEvent>(e).clockId
                                                              : 0);
    EXPECT_EQ(order, (std::vector<ClockId>{0, 2, 4, 1, 3}));
}

} // namespace
} // namespace PatchEngine
