// Event scheduling and dispatch of the engine core: ordering, timing relative
// to blocks, the clock loop guard, flushing and the dispatch table.

#include "tests/engine/TestPatcher.h"

#include "engine/NullPatcher.h"

#include <gtest/gtest.h>

#include <cmath>

namespace PatchEngine::Testing
{
namespace
{

// Collects, in recorded order, the ids of the calls of one kind, so that tests can compare
// dispatch order.
std::vector<double> ids(const std::vector<Call>& calls, const std::string& kind)
{
    std::vector<double> result;
    for (const Call& c : calls)
        if (c.kind == kind)
            result.push_back(c.id);
    return result;
}

// The expected order sorts by time, 0.25, 0.5, 0.5, 0.5, 0.75, and keeps equal times in insertion
// order, including for an event inserted while the pass is dispatching.
TEST(CoreEvents, EqualTimesKeepSchedulingOrderAlsoForEventsScheduledDuringDispatch)
{
    CoreHarness h;
    EngineInterface& engine = h.patcher->engine();
    engine.scheduleClockEvent(nullptr, 1, 0.5);
    engine.scheduleClockEvent(nullptr, 2, 0.5);
    engine.scheduleClockEvent(nullptr, 3, 0.25);
    engine.scheduleClockEvent(nullptr, 4, 0.75);
    // Clock 1 schedules clock 5 for its own time: it must run after clock 2
    // (already waiting at that time) and before clock 4.
    h.patcher->onEvent = [](TestPatcher& p, const Call& c)
    {
        if (c.kind == "clock" && c.id == 1)
            p.engine().scheduleClockEvent(nullptr, 5, c.time);
    };

    h.render(64);

    EXPECT_EQ(ids(h.patcher->calls, "clock"), (std::vector<double>{3, 1, 2, 5, 4}))
        << "ties must be dispatched in scheduling order";
}

// Clock 2 is due at 0.1 ms, behind the running event at 1.0 ms. It must still run in the same
// pass, stamped with the dispatch position's 1.0 rather than its own time, and leave nothing
// pending.
TEST(CoreEvents, EventScheduledDuringDispatchForAnEarlierTimeStillRunsInThePass)
{
    CoreHarness h;
    h.patcher->engine().scheduleClockEvent(nullptr, 1, 1.0);
    h.patcher->onEvent = [](TestPatcher& p, const Call& c)
    {
        if (c.kind == "clock" && c.id == 1)
            p.engine().scheduleClockEvent(nullptr, 2, 0.1);
    };

    h.render(64);

    ASSERT_EQ(ids(h.patcher->calls, "clock"), (std::vector<double>{1, 2}))
        << "an event behind the dispatch position was lost";
    EXPECT_DOUBLE_EQ(h.patcher->calls.back().time, 1.0);
    EXPECT_TRUE(h.engine.getPendingEvents().empty());
}

// An event with a NaN or infinite time is treated as due now. Scheduled before a block, it is
// delivered at that block's start; scheduled during dispatch, it runs at the running event's time.
// Clock 4 shows that the next block still delivers normally.
TEST(CoreEvents, AnEventWithoutAFiniteTimeRunsNowAndLaterEventsStillRun)
{
    const struct
    {
        const char* what;
        double time;
    } cases[] = {
        {"NaN", std::nan("")},
        {"+infinity", HUGE_VAL},
        {"-infinity", -HUGE_VAL},
    };
    for (const auto& c : cases)
    {
        CoreHarness h;
        // 64 x 1000 / 48000, about 1.333 ms. After the first render this is the start of the next
        // block.
        const double blockMs = h.blockMs(64);
        h.render(64);
        EngineInterface& engine = h.patcher->engine();
        engine.scheduleClockEvent(nullptr, 1, c.time);
        // Due 0.1 ms into the second block, so it is dispatched there and can schedule clock 3
        // from within the pass.
        engine.scheduleClockEvent(nullptr, 2, blockMs + 0.1);
        // Scheduled from inside a pass as well.
        h.patcher->onEvent = [&](TestPatcher& p, const Call& call)
        {
            if (call.kind == "clock" && call.id == 2)
                p.engine().scheduleClockEvent(nullptr, 3, c.time);
        };
        h.render(64);
        // Every later block keeps delivering.
        engine.scheduleClockEvent(nullptr, 4, 2 * blockMs + 0.1);
        h.render(64);

        std::vector<Call> clocks;
        for (const Call& call : h.patcher->calls)
            if (call.kind == "clock")
                clocks.push_back(call);
        ASSERT_EQ(ids(clocks, "clock"), (std::vector<double>{1, 2, 3, 4})) << c.what;
        EXPECT_DOUBLE_EQ(clocks[0].time, blockMs)
            << c.what << ": not delivered at the start of the block";
        EXPECT_DOUBLE_EQ(clocks[2].time, blockMs + 0.1)
            << c.what << ": an event scheduled in the pass did not run at once";
        EXPECT_TRUE(h.engine.getPendingEvents().empty()) << c.what << ": events were left behind";
    }
}

// An event exactly at the end of block 0, about 1.333 ms, is still delivered in block 0, so the
// end is inclusive. One sample later, about 1.354 ms, it waits for block 1 but keeps its own time.
// An event in the past is delivered at the block start.
TEST(CoreEvents, BlockBoundariesDecideWhichBlockDeliversAnEvent)
{
    struct Case
    {
        const char* what;
        int block;       // index of the block in which the event is scheduled
        double offsetMs; // event time relative to that block's start
        int deliveredInBlock;
        double deliveredOffsetMs;
    };
    const double blockMs = 64 * (1000.0 / 48000);
    const double sampleMs = 1000.0 / 48000;
    const Case cases[] = {
        {"in the past: delivered with the block start", 1, -0.5, 1, 0},
        {"exactly at the block end: before that block", 0, blockMs, 0, blockMs},
        {"one sample after the block end: next block", 0, blockMs + sampleMs, 1,
         blockMs + sampleMs},
        {"inside the block: its own time", 0, 0.3, 0, 0.3},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CoreHarness h;
        // Renders the blocks before the scheduling block, so a row with block 1 schedules one
        // block in.
        for (int b = 0; b < c.block; ++b)
            h.render(64);
        const double blockStart = h.engine.getCurrentTime();
        h.patcher->engine().scheduleClockEvent(nullptr, 9, blockStart + c.offsetMs);

        int deliveredIn = -1;
        // Renders up to three blocks and takes the first whose last call is a clock; -1 means it
        // never arrived.
        for (int b = c.block; b < c.block + 3 && deliveredIn < 0; ++b)
        {
            h.render(64);
            if (!h.patcher->calls.empty() && h.patcher->calls.back().kind == "clock")
                deliveredIn = b;
        }
        EXPECT_EQ(deliveredIn, c.deliveredInBlock);
        ASSERT_FALSE(h.patcher->calls.empty());
        EXPECT_NEAR(h.patcher->calls.back().time, blockStart + c.deliveredOffsetMs, 1e-12);
    }
}

// A clock re-armed for its own time would loop forever within one pass. Each re-arm is pushed one
// sample on instead, so a 64-sample block fires it 64 or 65 times, the end of the block being
// inclusive, and one re-arm is left pending.
TEST(CoreEvents, ClockReArmedWithoutDelayFiresOncePerSamplePeriodAndThePassEnds)
{
    CoreHarness h;
    const double sampleMs = 1000.0 / 48000;
    h.patcher->onEvent = [](TestPatcher& p, const Call& c)
    {
        if (c.kind == "clock")
            p.engine().scheduleClockEvent(nullptr, ClockId(c.id), c.time); // delay 0
    };
    h.patcher->engine().scheduleClockEvent(nullptr, 7, 0);

    h.render(64);

    const auto& calls = h.patcher->calls;
    const auto firings = ids(calls, "clock").size();
    EXPECT_GE(firings, 64u);
    EXPECT_LE(firings, 65u);
    for (std::size_t i = 1; i < calls.size(); ++i)
    {
        if (calls[i].kind != "clock" || calls[i - 1].kind != "clock")
            continue;
        EXPECT_NEAR(calls[i].time - calls[i - 1].time, sampleMs, 1e-9) << "firing " << i;
    }
    ASSERT_EQ(h.engine.getPendingEvents().size(), 1u)
        << "the re-armed clock waits for the next block";
    // The pending re-arm may not be due before the new block's start, allowing for rounding.
    EXPECT_GT(getEventTime(h.engine.getPendingEvents().front()), h.engine.getCurrentTime() - 1e-12);
}

// Only the same clock re-armed within one sample is moved. Clock 2 at the same time keeps 0.1 ms,
// and clock 1 re-armed 0.5 ms later keeps 0.6 ms.
TEST(CoreEvents, LoopGuardLeavesOtherClocksAndLaterTimesAlone)
{
    CoreHarness h;
    h.patcher->onEvent = [](TestPatcher& p, const Call& c)
    {
        if (c.kind == "clock" && c.id == 1)
        {
            p.engine().scheduleClockEvent(nullptr, 2, c.time);       // another clock: not moved
            p.engine().scheduleClockEvent(nullptr, 1, c.time + 0.5); // far enough: not moved
        }
    };
    h.patcher->engine().scheduleClockEvent(nullptr, 1, 0.1);

    h.render(64);

    std::vector<Call> calls;
    for (const Call& c : h.patcher->calls)
        if (c.kind == "clock")
            calls.push_back(c);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1].id, 2);
    EXPECT_DOUBLE_EQ(calls[1].time, 0.1) << "another clock's id must not be moved";
    EXPECT_EQ(calls[2].id, 1);
    EXPECT_DOUBLE_EQ(calls[2].time, 0.6) << "a re-arm beyond one sample must keep its time";
}

TEST(CoreEvents, FlushRemovesMatchingClocksAndDeliversThemOnlyWhenAsked)
{
    struct Case
    {
        const char* what;
        bool withValue;
        double flushValue;
        bool execute;
        std::vector<double> flushedNow;   // values delivered by the flush
        std::vector<double> stillPending; // values delivered by the next block
    };
    // Id 4 has clocks at 5.0 and 6.0 ms carrying values 1 and 2. Executing a flush delivers them
    // at once, and flushing without execute drops them. A value flush removes only an equal value,
    // and NaN equals nothing, so both clocks stay queued.
    const Case cases[] = {
        {"all clocks of the id, executed", false, 0, true, {1, 2}, {}},
        {"all clocks of the id, dropped", false, 0, false, {}, {}},
        {"only the equal value", true, 2, true, {2}, {1}},
        {"NaN matches nothing", true, std::nan(""), true, {}, {1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CoreHarness h;
        EngineInterface& engine = h.patcher->engine();
        engine.scheduleClockEventWithValue(nullptr, 4, 5.0, 1);
        engine.scheduleClockEventWithValue(nullptr, 4, 6.0, 2);
        engine.scheduleClockEventWithValue(nullptr, 8, 5.5, 3); // other id: untouched
        if (c.withValue)
            engine.flushClockEventsWithValue(nullptr, 4, c.flushValue, c.execute);
        else
            engine.flushClockEvents(nullptr, 4, c.execute);

        std::vector<double> flushed;
        for (const Call& call : h.patcher->calls)
            if (call.kind == "clockValue")
                flushed.push_back(call.value);
        EXPECT_EQ(flushed, c.flushedNow);

        h.patcher->calls.clear();
        // Thirty 64-frame blocks reach 40 ms, past the latest clock at 6.0 ms, so anything left
        // pending is delivered here.
        for (int i = 0; i < 30; ++i)
            h.render(64);
        std::vector<double> later;
        for (const Call& call : h.patcher->calls)
            if (call.kind == "clockValue" && call.id == 4)
                later.push_back(call.value);
        EXPECT_EQ(later, c.stillPending);
        // The extra one is the id 8 clock, which no flush of id 4 may touch.
        EXPECT_EQ(ids(h.patcher->calls, "clockValue").size(), c.stillPending.size() + 1)
            << "the clock of another id must survive the flush";
    }
}

// A flush during dispatch must remove clocks still queued later in the same pass. Without execute,
// neither id 2 clock at 0.2 or 0.3 ms runs.
TEST(CoreEvents, FlushDuringDispatchTakesTheClocksDueLaterInThePass)
{
    CoreHarness h;
    EngineInterface& engine = h.patcher->engine();
    engine.scheduleClockEvent(nullptr, 1, 0.1);
    engine.scheduleClockEvent(nullptr, 2, 0.2);
    engine.scheduleClockEvent(nullptr, 2, 0.3);
    h.patcher->onEvent = [](TestPatcher& p, const Call& c)
    {
        if (c.kind == "clock" && c.id == 1)
            p.engine().flushClockEvents(nullptr, 2, false);
    };

    h.render(64);

    EXPECT_EQ(ids(h.patcher->calls, "clock"), (std::vector<double>{1}));
}

TEST(CoreEvents, EachKindReachesItsReceiver)
{
    // A second patcher used only as a named target, to show that targeted events go to it rather
    // than to the harness's patcher.
    TestPatcher other; // a receiver named in the event
    ChildObject child;
    // Its size is checked at the end to still be 3 after the list event is delivered.
    auto list = std::make_shared<listbase>(listbase{1, 2, 3});

    struct Case
    {
        EventVariant event;
        const char* kind; // the call on the receiver, "" for none
        bool toOther;
    };
    // Each row pairs an event with the call it must produce. A DataRefEvent whose type is not
    // Updated, a UniversalEvent and an EmptyEvent produce no call.
    const Case cases[] = {
        {ClockEvent{3, 0.5, 0, false, nullptr}, "clock", false},
        {ClockEvent{3, 0.5, 2, true, &other}, "clockValue", true},
        {DataRefEvent{4, 0.5, DataRefEvent::Updated, nullptr}, "dataView", false},
        {DataRefEvent{4, 0.5, 0, nullptr}, "", false},
        {MidiEvent{0.5, 0, 3, {0x90, 60, 100}, nullptr}, "midi", false},
        {OutletEvent{0.5, &child, 1, 0.25, &other}, "outlet", true},
        {ParameterEvent{1, 0.5, 0.3, nullptr, nullptr}, "parameter", false},
        {ParameterEvent{1, 0.5, 0.3, nullptr, &other}, "parameter", true},
        {MessageEvent{11, 0, 0.5, MessageEvent::Number, 4, nullptr, nullptr}, "num", false},
        {MessageEvent{11, 0, 0.5, MessageEvent::List, 0, list, nullptr}, "list", false},
        {MessageEvent{11, 0, 0.5, MessageEvent::Bang, 0, nullptr, &other}, "bang", true},
        {TempoEvent{0.5, 120}, "tempo", false},
        {TransportEvent{0.5, TransportState::Running}, "transport", false},
        {BeatTimeEvent{0.5, 3}, "beatTime", false},
        {TimeSignatureEvent{0.5, 3, 4}, "timeSignature", false},
        {ParameterBangEvent{2, 0.5, nullptr}, "parameterBang", false},
        {BBUEvent{0.5, 1, 2, 3}, "bbu", false},
        {UniversalEvent{0.5, nullptr}, "", false},
        {EmptyEvent{}, "", false},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("kind index ") + std::to_string(c.event.index()));
        CoreHarness h;
        // One block is rendered first so that the start-up calls are out of the way before
        // recording starts.
        h.render(64); // past the start-up events
        h.patcher->calls.clear();
        other.calls.clear();

        h.engine.scheduleEvent(c.event);
        h.render(64);

        const auto& receiver = c.toOther ? other.calls : h.patcher->calls;
        const auto& bystander = c.toOther ? h.patcher->calls : other.calls;
        EXPECT_TRUE(bystander.empty()) << "delivered to the wrong receiver";
        if (std::string(c.kind).empty())
        {
            EXPECT_TRUE(receiver.empty()) << "this kind must not be delivered";
            continue;
        }
        ASSERT_EQ(receiver.size(), 1u);
        EXPECT_EQ(receiver[0].kind, c.kind);
        // Scheduled in the past of this block: delivered with its start.
        EXPECT_DOUBLE_EQ(receiver[0].time, h.engine.getCurrentTime() - h.blockMs(64));
    }
    EXPECT_EQ(list->size(), 3u);
}

// Installing a patcher drops queued events that have a target and keeps untargeted ones. The
// engine link is set before initialize, and the interface is asked for one refresh. The next block
// is framed by Begin and End start-up events.
TEST(CoreEvents, InstallationDropsTargetedEventsAndAnnouncesTheNewPatcher)
{
    CoreHarness h;
    h.render(64);
    h.interface.outgoing.clear();
    TestPatcher elsewhere;
    h.engine.scheduleEvent(ClockEvent{1, 100, 0, false, &elsewhere});
    h.engine.scheduleEvent(ParameterEvent{0, 100, 1, nullptr, nullptr});

    // Four parameters with "x" given twice, so the lookup must return the first index, 0, and "z"
    // must land at 3.
    auto* next = new TestPatcher({{"x", 0, 1, 0}, {"y", 0, 1, 0}, {"x", 0, 1, 0}, {"z", 0, 1, 0}});
    next->onInitialize = [](TestPatcher& p)
    {
        EXPECT_NE(p.getEngine(), nullptr) << "the engine link must be set before initialize";
        // Scheduled from initialize, so the bang must run in the first block after installation.
        p.engine().scheduleParameterBang(3, 0);
    };
    EXPECT_TRUE(h.engine.setPatcher(UniquePtr<PatcherInterface>(next)));

    EXPECT_EQ(next->getEngine(), static_cast<EngineInterface*>(&h.engine));
    EXPECT_EQ(next->getPatcherEventTarget(), nullptr);
    EXPECT_EQ(h.engine.getParameterIndexForID("x"), 0u)
        << "a shared identifier maps to its first index";
    EXPECT_EQ(h.engine.getParameterIndexForID("z"), 3u);
    EXPECT_EQ(h.engine.getParameterIndexForID("a"), INVALID_INDEX);
    EXPECT_EQ(h.interface.refreshes, 1u);

    // The untargeted parameter event survives; the clock for the old object does not.
    std::size_t targeted = 0;
    for (const EventVariant& e : h.engine.getPendingEvents())
        targeted += hasEventTarget(e) ? 1 : 0;
    EXPECT_EQ(targeted, 0u);

    next->prepareToProcess(48000, 64, false);
    h.render(64);
    const auto startups = h.interface.outgoingOf<StartupEvent>();
    ASSERT_EQ(startups.size(), 2u);
    EXPECT_EQ(startups[0].type, StartupEvent::Begin);
    EXPECT_EQ(startups[1].type, StartupEvent::End);
    EXPECT_EQ(next->kinds(), (std::vector<std::string>{"initialize", "parameterBang"}));
}

// Between the Begin and End start-up events, parameter changes must go out as queued
// ParameterEvents, not as direct notices. The bang on mix reports its default value that way.
TEST(CoreEvents, NotificationsBetweenStartupEventsGoOutQueued)
{
    CoreHarness h;
    auto* next = new TestPatcher();
    // The bang applies the parameter's value again, which the patcher reports.
    next->onInitialize = [](TestPatcher& p) { p.engine().scheduleParameterBang(mix, 0); };
    h.engine.setPatcher(UniquePtr<PatcherInterface>(next));
    next->prepareToProcess(48000, 64, false);

    h.render(64);

    EXPECT_TRUE(h.interface.notices.empty()) << "notified directly while applying start-up state";
    const auto queued = h.interface.outgoingOf<ParameterEvent>();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].index, mix);
    EXPECT_DOUBLE_EQ(queued[0].value, defaultParameters[mix].initial);

    // After the end marker, notifications are direct again.
    h.engine.scheduleEvent(ParameterBangEvent{1, 0, nullptr});
    h.render(64);
    EXPECT_EQ(h.interface.notices.size(), 1u);
}

// A core with no patcher must accept scheduling, flushing, outlets and data-ref updates, return an
// empty id for any parameter index, and hold no events afterwards.
TEST(CoreEvents, EmptyEngineAcceptsEveryOperation)
{
    EngineCore engine;
    EXPECT_EQ(engine.getNumParameters(), 0u);
    EXPECT_STREQ(engine.getParameterId(5), "");
    engine.scheduleClockEvent(nullptr, 1, 0);
    engine.scheduleEvent(MidiEvent{0, 0, 3, {0x90, 1, 1}, nullptr});
    engine.scheduleEvent(EmptyEvent{});
    engine.flushClockEvents(nullptr, 1, true);
    engine.sendOutlet(nullptr, 0, 1, 0);
    engine.sendDataRefUpdated(0);
    engine.processEventsUntil(10);
    EXPECT_TRUE(engine.getPendingEvents().empty());
    EXPECT_EQ(engine.getCurrentTime(), 0) << "dispatch alone must not move the clock";
}

} // namespace
} // namespace PatchEngine::Testing
