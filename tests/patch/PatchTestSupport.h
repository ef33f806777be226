#pragma once

#include "engine/EngineCore.h"
#include "patch/MainPatcher.h"
#include "patch/SignalChain.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace PatchTest
{

using namespace PatchEngine;

// Stands in for the engine where a test must see exactly what the patcher asks of
// it: every clock, bang, notification and preset-touched call, in order.
class RecordingEngine : public EngineInterface
{
public:
    struct Clock
    {
        EventTarget* target;
        ClockId id;
        MillisecondTime time;
        double value;
    };
    struct Notice
    {
        ParameterIndex index;
        double value;
        bool ignoreValue;
    };

    std::vector<Clock> clocks;
    std::vector<ParameterIndex> bangs;
    std::vector<Notice> notices;
    std::vector<DataRefIndex> dataRefUpdates;
    int presetTouchedCount = 0;
    MillisecondTime now = 0;

    void scheduleClockEvent(EventTarget* t, ClockId id, MillisecondTime time) override
    {
        clocks.push_back({t, id, time, 0});
    }
    void scheduleClockEventWithValue(EventTarget* t, ClockId id, MillisecondTime time,
                                     ParameterValue v) override
    {
        clocks.push_back({t, id, time, v});
    }
    void flushClockEvents(EventTarget*, ClockId, bool) override {}
    void flushClockEventsWithValue(EventTarget*, ClockId, ParameterValue, bool) override {}
    void sendMidiEvent(int, int, int, int, MillisecondTime) override {}
    void sendMidiEventList(int, const listbase&, MillisecondTime) override {}
    void sendOutlet(EngineLink*, OutletIndex, ParameterValue, SampleOffset) override {}
    void sendDataRefUpdated(DataRefIndex index) override { dataRefUpdates.push_back(index); }
    void sendTempoEvent(double) override {}
    void sendTransportEvent(TransportState) override {}
    void sendBeatTimeEvent(double) override {}
    void sendTimeSignatureEvent(int, int) override {}
    void sendNumMessage(MessageTag, ObjectId, double, MillisecondTime) override {}
    void sendListMessage(MessageTag, ObjectId, const listbase&, MillisecondTime) override {}
    void sendBangMessage(MessageTag, ObjectId, MillisecondTime) override {}
    void notifyParameterValueChanged(ParameterIndex i, ParameterValue v, bool ignore) override
    {
        notices.push_back({i, v, ignore});
    }
    void scheduleParameterChange(ParameterIndex, ParameterValue, MillisecondTime) override {}
    void scheduleParameterBang(ParameterIndex index, MillisecondTime) override
    {
        bangs.push_back(index);
    }
    void updatePatcherEventTarget(const EventTarget*, PatcherEventTarget*) override {}
    void rescheduleEventTarget(const EventTarget*) override {}
    MillisecondTime getCurrentTime() override { return now; }
    void presetTouched() override { ++presetTouchedCount; }
};

// A main patcher linked to a RecordingEngine, initialised and with its start-up
// bangs delivered by hand, the way the real engine would deliver them.
struct RecordedPatch
{
    RecordingEngine engine;
    std::unique_ptr<MainPatcher> patcher = std::make_unique<MainPatcher>();

    explicit RecordedPatch(double sampleRate = 48000, Index block = 512)
    {
        patcher->setEngineAndPatcher(&engine, nullptr);
        patcher->initialize();
        patcher->prepareToProcess(sampleRate, block, false);
        for (auto index : engine.bangs)
            patcher->processParameterBangEvent(index, 0);
        engine.notices.clear();
        engine.presetTouchedCount = 0;
    }

    SignalChain& chain() { return patcher->signalChain(); }
};

// The whole patch in a real engine core, driven block by block like a host would.
struct EnginePatch
{
    EngineCore engine;
    MainPatcher* patcher = nullptr;
    Index block;
    std::vector<double> inL, inR, outL, outR;

    explicit EnginePatch(double sampleRate = 48000, Index blockSize = 512) : block(blockSize)
    {
        auto owned = UniquePtr<PatcherInterface>(new MainPatcher);
        patcher = static_cast<MainPatcher*>(owned.get());
        engine.setPatcher(std::move(owned));
        engine.prepareToProcess(sampleRate, block, false);
        inL.assign(block, 0.0);
        inR.assign(block, 0.0);
        outL.assign(block, 0.0);
        outR.assign(block, 0.0);
    }

    // One block of the current input buffers.
    void run()
    {
        const double* ins[] = {inL.data(), inR.data()};
        double* outs[] = {outL.data(), outR.data()};
        engine.process(ins, 2, outs, 2, block, nullptr, nullptr);
    }

    void runSilence(int blocks)
    {
        inL.assign(block, 0.0);
        inR.assign(block, 0.0);
        for (int i = 0; i < blocks; ++i)
            run();
    }

    // Applies a parameter change on the patcher at the engine's current time,
    // as the engine would when it dispatches a parameter event.
    void set(ParameterIndex index, double value)
    {
        patcher->setParameterValue(index, value, engine.getCurrentTime());
    }

    SignalChain& chain() { return patcher->signalChain(); }
};

} // namespace PatchTest
