// What the engine core hands outwards: MIDI, outlets, messages, data notices,
// parameter notifications and preset notices.

#include "tests/engine/TestPatcher.h"

#include "engine/state/PatcherState.h"

#include <gtest/gtest.h>

#include <functional>

namespace PatchEngine::Testing
{
namespace
{

// Each status byte is sent once, and the lengths of the outgoing MIDI events are compared in
// order. Most channel messages take 3 bytes, program change and channel pressure (0xC_, 0xD_) take
// 2, and the real-time bytes from 0xF8 up take 1; the other system bytes follow the table.
TEST(CoreOutgoing, MidiLengthFollowsTheStatusByte)
{
    struct Case
    {
        int status;
        Index length;
    };
    const Case cases[] = {{0x90, 3}, {0x80, 3}, {0xB0, 3}, {0xC3, 2}, {0xD0, 2}, {0xDF, 2},
                          {0xE0, 3}, {0xF0, 3}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF6, 1},
                          {0xF7, 3}, {0xF8, 1}, {0xFE, 1}, {0xFF, 1}};
    // The harness's interface records every outgoing event, so the sends can be read back in
    // order.
    CoreHarness h;
    for (const Case& c : cases)
        h.engine.sendMidiEvent(0, c.status, 1, 2, 0);

    const auto sent = h.interface.outgoingOf<MidiEvent>();
    ASSERT_EQ(sent.size(), std::size(cases));
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].length, cases[i].length) << "status 0x" << std::hex << cases[i].status;
}

TEST(CoreOutgoing, MidiDuringABlockAlsoGoesToTheOutputListInTimeOrder)
{
    CoreHarness h;
    h.render(64);
    const double start = h.engine.getCurrentTime();
    // The hook sends while the block is processing, so these events also land in the MIDI output
    // list given to process.
    h.patcher->onProcess = [start](TestPatcher& p)
    {
        p.engine().sendMidiEvent(1, 0x90, 60, 100, start + 0.5);
        p.engine().sendMidiEvent(1, 0x80, 60, 0, start - 5); // the past: stamped with now
        listbase bytes{0xB0, 7, 100, 0xC0, 5, 0xF8};
        // Six bytes split into two three-byte groups, each its own event at the same time.
        p.engine().sendMidiEventList(2, bytes, start + 0.25);
        // Four bytes give one full group and a lone 0x90, which becomes a one-byte event.
        p.engine().sendMidiEventList(2, listbase{0x90, 61, 1, 0x90}, start + 0.75);
    };
    EventList<MidiEvent> midiOut;
    std::vector<double> out(64);
    double* outputs[1] = {out.data()};

    h.engine.process(nullptr, 0, outputs, 1, 64, nullptr, &midiOut);

    ASSERT_EQ(midiOut.size(), 6u);
    // The events come out sorted by time. First is the past note-off, moved to the block start,
    // then the two list events at +0.25. The note-on at +0.5 follows, and last the two events from
    // the short list at +0.75.
    const double expectedTimes[] = {start,       start + 0.25, start + 0.25,
                                    start + 0.5, start + 0.75, start + 0.75};
    const Index expectedLengths[] = {3, 3, 3, 3, 3, 1};
    const std::uint8_t expectedStatus[] = {0x80, 0xB0, 0xC0, 0x90, 0x90, 0x90};
    for (std::size_t i = 0; i < midiOut.size(); ++i)
    {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_DOUBLE_EQ(midiOut[i].time, expectedTimes[i]);
        EXPECT_EQ(midiOut[i].length, expectedLengths[i]);
        EXPECT_EQ(midiOut[i].data[0], expectedStatus[i]);
    }
    // The second group of the first list is 0xC0, 5, 0xF8, so its third byte is 0xF8.
    EXPECT_EQ(midiOut[2].data[2], 0xF8);
    EXPECT_EQ(midiOut[5].data[1], 0) << "the short final group must not carry stale bytes";
    EXPECT_EQ(h.interface.outgoingOf<MidiEvent>().size(), 6u);

    h.render(64);
    // The next render passes no MIDI output list, so the list keeps only the first block's six
    // events.
    EXPECT_EQ(midiOut.size(), 6u) << "the output list belongs to one block only";
}

TEST(CoreOutgoing, OutletsArriveAtOnceOutsideProcessAndOneBlockLaterFromInsideIt)
{
    CoreHarness h(48000, 64);
    ChildObject child;
    child.setEngineAndPatcher(&h.engine, h.patcher);

    // Outside process, an outlet send reaches the patcher at once through the current-time
    // handler.
    h.engine.sendOutlet(&child, 2, 0.5, 0);
    ASSERT_EQ(h.patcher->calls.back().kind, "outletNow");
    EXPECT_EQ(h.patcher->calls.back().from, &child);

    h.render(64);
    const double start = h.engine.getCurrentTime();
    // Sent from inside a block with offset 10, the outlet is expected at start + 74 * 1000 /
    // 48000, about start + 1.542 ms, and only in the following block.
    h.patcher->onProcess = [&](TestPatcher&) { h.engine.sendOutlet(&child, 1, 0.75, 10); };
    h.render(64);
    h.patcher->onProcess = nullptr;
    ASSERT_NE(h.patcher->calls.back().kind, "outlet") << "delivered in the block that sent it";

    h.render(64);
    const Call& arrived = h.patcher->calls.back();
    EXPECT_EQ(arrived.kind, "outlet");
    EXPECT_EQ(arrived.from, &child);
    EXPECT_DOUBLE_EQ(arrived.value, 0.75);
    EXPECT_DOUBLE_EQ(arrived.time, start + (64 + 10) * 1000.0 / 48000);
}

TEST(CoreOutgoing, DataNoticesWaitForTheNextBlockUnlessDispatching)
{
    CoreHarness h;
    h.render(64);
    const double start = h.engine.getCurrentTime();
    h.engine.sendDataRefUpdated(3); // as from initialize or prepareToProcess
    // With nothing being dispatched, the notice waits, and calls still holds only its one earlier
    // entry.
    EXPECT_TRUE(h.patcher->calls.size() == 1) << "delivered before the next block";

    // When the clock event is dispatched, the hook sends a second notice, which must be delivered
    // inside that dispatch rather than queued.
    h.patcher->onEvent = [](TestPatcher& p, const Call& c)
    {
        if (c.kind == "clock")
            p.engine().sendDataRefUpdated(5);
    };
    h.patcher->engine().scheduleClockEvent(nullptr, 1, start + 0.5);
    h.render(64);

    const auto& calls = h.patcher->calls;
    // There are four calls in order. After the earlier entry come the queued notice for 3 at the
    // block start and the clock at start + 0.5. The notice for 5, sent while the clock was
    // dispatched, comes last.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].kind, "dataView");
    EXPECT_EQ(calls[1].id, 3);
    EXPECT_DOUBLE_EQ(calls[1].time, start);
    EXPECT_EQ(calls[3].kind, "dataView");
    EXPECT_EQ(calls[3].id, 5);
    EXPECT_DOUBLE_EQ(calls[3].time, start + 0.5) << "immediate, with the dispatched event's time";
}

TEST(CoreOutgoing, MessagesGoToTheInterfacesWithTheirOwnListCopy)
{
    CoreHarness h;
    listbase payload{1, 2, 3};
    // The payload is changed after sending, so an unchanged list on the interface shows the
    // message kept its own copy.
    h.engine.sendNumMessage(messageTag("setup"), 7, 0.5, 2.0);
    h.engine.sendListMessage(messageTag("format"), 8, payload, 3.0);
    h.engine.sendBangMessage(9, 10, 4.0);
    payload[0] = 99;

    const auto messages = h.interface.outgoingOf<MessageEvent>();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].type, MessageEvent::Number);
    EXPECT_EQ(messages[0].tag, 401812605u);
    EXPECT_DOUBLE_EQ(messages[0].numValue, 0.5);
    EXPECT_EQ(messages[1].type, MessageEvent::List);
    ASSERT_NE(messages[1].list, nullptr);
    EXPECT_EQ(*messages[1].list, (listbase{1, 2, 3})) << "the message must own its list";
    EXPECT_EQ(messages[2].type, MessageEvent::Bang);
    EXPECT_DOUBLE_EQ(messages[2].time, 4.0);
    // Only the one earlier patcher entry exists, so none of the three messages was delivered to
    // the patcher.
    EXPECT_TRUE(h.patcher->calls.size() == 1) << "outgoing messages never reach the patcher";
}

TEST(CoreOutgoing, ParameterNotificationsCarryTheirCause)
{
    CoreHarness h;
    h.render(64);
    int source = 0;
    // The address of a local int serves only as a distinct pointer value that the notice's cause
    // must carry back.
    auto* interfaceSource = reinterpret_cast<ParameterInterface*>(&source);
    // Before the patcher applies (and reports) the value, a notice that ignores it.
    h.patcher->onEvent = [](TestPatcher& p, const Call& c)
    {
        if (c.kind == "parameter")
            p.engine().notifyParameterValueChanged(ParameterIndex(c.id), 0, true);
    };
    // The source of this event is expected to become the cause of any notice sent while it is
    // dispatched.
    h.engine.scheduleEvent(ParameterEvent{1, 0, 0.4, interfaceSource, nullptr});
    h.render(64);
    h.engine.notifyParameterValueChanged(2, 0.8, false); // outside dispatch

    const auto& notices = h.interface.notices;
    // Of the three notices, only the one carrying the dispatched value 0.4 names the event as its
    // cause; the first and last have an empty cause with INVALID_INDEX.
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[1].cause.source, interfaceSource)
        << "the event being dispatched is the cause";
    EXPECT_EQ(notices[1].cause.index, 1u);
    EXPECT_DOUBLE_EQ(notices[1].value, 0.4);
    for (int i : {0, 2})
    {
        EXPECT_EQ(notices[i].cause.index, INVALID_INDEX) << "notice " << i;
        EXPECT_EQ(notices[i].cause.source, nullptr) << "notice " << i;
    }
}

TEST(CoreOutgoing, PresetApplicationQueuesNotificationsAndIgnoresTouches)
{
    CoreHarness h;
    h.render(64);
    // Earlier outgoing events are cleared, so only those from applying the preset are counted.
    h.interface.outgoing.clear();
    auto preset = std::make_shared<PatcherState>();
    preset->add("gain", 1.5);
    preset->add("mix", 0.25);
    // While the preset is applied, parameter changes go out as queued events between SettingBegin
    // and SettingEnd instead of direct notices.
    h.engine.scheduleEvent(PresetEvent{0, PresetEvent::SetPreset, preset, nullptr});

    h.render(64);

    EXPECT_TRUE(h.interface.notices.empty()) << "notified directly while a preset was applied";
    const auto& out = h.interface.outgoing;
    // Four events: SettingBegin, one ParameterEvent for each of the two preset values, then
    // SettingEnd.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(std::get<PresetEvent>(out[0]).type, PresetEvent::SettingBegin);
    EXPECT_EQ(std::get<ParameterEvent>(out[1]).index, 0u);
    EXPECT_DOUBLE_EQ(std::get<ParameterEvent>(out[2]).value, 0.25);
    EXPECT_EQ(std::get<PresetEvent>(out[3]).type, PresetEvent::SettingEnd);
    EXPECT_EQ(h.patcher->getParameterValue(gain), 1.5);

    // Outside a preset, a touch becomes one notice after the block.
    h.interface.outgoing.clear();
    h.patcher->onProcess = [](TestPatcher& p)
    {
        p.engine().presetTouched();
        p.engine().presetTouched();
    };
    h.render(64);
    h.patcher->onProcess = nullptr;
    // The extra render lets the notice for the touched block go out.
    h.render(64);
    const auto notices = h.interface.outgoingOf<PresetEvent>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].type, PresetEvent::PresetTouched);
    // Two blocks precede the touched one, so its start is 2 * 64 / 48, about 2.667 ms.
    EXPECT_DOUBLE_EQ(notices[0].time, 2 * h.blockMs(64)) << "stamped with the block's start";
}

TEST(CoreOutgoing, PresetCaptureAndSyncApplication)
{
    CoreHarness h;
    std::shared_ptr<const PatcherState> captured;
    h.engine.scheduleEvent(PresetEvent{0, PresetEvent::GetPreset, nullptr,
                                       [&](ConstPresetPtr state) { captured = state; }});
    h.render(64);
    ASSERT_NE(captured, nullptr);
    EXPECT_TRUE(captured->containsValue("rt60"));

    // The sync calls act at once, without a render.
    auto sync = h.engine.getPresetSync();
    ASSERT_NE(sync, nullptr);
    EXPECT_DOUBLE_EQ(sync->getDouble("mix"), 0.5);

    auto applied = std::make_unique<PatcherState>();
    applied->add("gain", 0.125);
    h.engine.setPresetSync(std::move(applied));
    EXPECT_EQ(h.patcher->getParameterValue(gain), 0.125);
    EXPECT_TRUE(h.interface.notices.empty());
    h.engine.notifyParameterValueChanged(0, 1, false);
    // A later direct notification must reach the interface, so the preset state has been left.
    EXPECT_EQ(h.interface.notices.size(), 1u) << "preset state must end with the application";

    h.engine.scheduleEvent(PresetEvent{0, PresetEvent::GetPreset, nullptr, nullptr});
    // A capture request without a callback throws std::bad_function_call out of the render.
    EXPECT_THROW(h.render(64), std::bad_function_call);
    h.engine.scheduleEvent(PresetEvent{0, PresetEvent::SetPreset, nullptr, nullptr});
    EXPECT_NO_THROW(h.render(64)) << "a set request without a preset has nothing to apply";
}

TEST(CoreOutgoing, SyncInterfacesJoinAndLeaveTheEngine)
{
    CoreHarness h;
    {
        // The Sync interface joins the harness's own, making two active; it leaves when sync goes
        // out of scope at the end of this block.
        auto sync = h.engine.createParameterInterface(ParameterEventInterface::Sync, nullptr);
        ASSERT_NE(sync, nullptr);
        EXPECT_EQ(h.engine.getActiveInterfaces().size(), 2u);
        EXPECT_EQ(sync->getNumParameters(), defaultParameters.size());
        EXPECT_EQ(
            h.engine.createParameterInterface(ParameterEventInterface::AsyncMultiProducer, nullptr),
            nullptr)
            << "queued interfaces need the full engine";
    }
    EXPECT_EQ(h.engine.getActiveInterfaces().size(), 1u);
}

} // namespace
} // namespace PatchEngine::Testing
