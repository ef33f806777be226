/*
 * Test doubles for the engine core. RecordingPatcher answers queries from plain fields and appends
 * a Call for each event the engine delivers. RecordingInterface stores what the engine hands an
 * active parameter interface, ChildObject is a bare EngineLink that can act as an outlet sender,
 * and CoreHarness ties them together. The harness installs the patcher into an EngineCore,
 * prepares it, adds its interface, and removes that interface on destruction; tests render through
 * it and inspect calls, notices and outgoing events afterwards. The patcher's hooks run inside
 * engine callbacks, so tests can send back into the engine mid-block or mid-dispatch.
 */
#pragma once

// Test doubles for the engine core: a patcher that records what reaches it,
// a parameter interface that records what the engine hands it, and a child
// object that sends through an outlet.

#include "engine/EngineCore.h"
#include "engine/ParameterEventInterfaceImpl.h"
#include "engine/PatcherInterface.h"
#include "engine/state/PatcherStateInterface.h"
#include "tests/engine/WithoutParameters.h"

#include <functional>
#include <string>
#include <vector>

namespace PatchEngine::Testing
{

// One delivered event, with fields reused according to kind; fields a kind does not set stay 0 or
// null.
struct Call
{
    std::string kind;
    MillisecondTime time = 0;
    double id = 0; // clock id, parameter index, tag, data-ref index, outlet index
    double value = 0;
    const void* from = nullptr; // outlet sender
};

// Patcher double whose parameters, channel counts and preparation are plain fields that tests can
// set or read.
class RecordingPatcher : public PatcherInterfaceImpl
{
public:
    Index inputChannels = 2;
    Index outputChannels = 2;
    Index signalIns = 0;
    Index signalOuts = 0;
    bool fixedVectorSize = false;
    double sampleRate = 0;
    Index maxBlockSize = 0;
    // process writes this into every output frame, so rendered buffers show whether the patcher
    // ran.
    double outputValue = 1.0;

    std::vector<Call> calls;
    // Three ids with "a" repeated at 0 and 2; parameterValues is indexed the same way, and the
    // parameter count comes from this vector.
    std::vector<std::string> parameterIds{"a", "b", "a"};
    std::vector<double> parameterValues{0.25, 0.5, 0.75};
    Index processCalls = 0;
    Index lastNumInputs = 0;
    Index lastNumOutputs = 0;
    std::vector<double> presetValues; // read by setPreset, written by getPreset

    // Hooks run from inside the patcher, as patch code would.
    std::function<void(RecordingPatcher&, const Call&)> onEvent;
    std::function<void(RecordingPatcher&)> onProcess;
    std::function<void(RecordingPatcher&)> onInitialize;
    // When set, the destructor writes true here, so a test can see when the patcher was deleted.
    bool* destroyed = nullptr;

    ~RecordingPatcher() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }

    // Dereferences whatever getEngine returns, so the patcher must already have an engine.
    EngineInterface& engine() { return *getEngine(); }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> result;
        for (const Call& call : calls)
            result.push_back(call.kind);
        return result;
    }

    Index getNumParameters() const override { return parameterIds.size(); }
    const char* getParameterName(ParameterIndex i) const override
    {
        // Out-of-range indices give an empty name instead of reading past the vector.
        return i < parameterIds.size() ? parameterIds[i].c_str() : "";
    }
    // The id is the name, so both lookups see the same duplicated strings.
    const char* getParameterId(ParameterIndex i) const override { return getParameterName(i); }
    // Only max is written; every other field of the caller's record keeps its value.
    void getParameterInfo(ParameterIndex, ParameterInfo* info) const override { info->max = 2; }
    ParameterValue getParameterValue(ParameterIndex i) override
    {
        return i < parameterValues.size() ? parameterValues[i] : 0;
    }
    void setParameterValue(ParameterIndex i, ParameterValue v, MillisecondTime) override
    {
        if (i < parameterValues.size())
            parameterValues[i] = v;
    }
    // Normalisation treats every parameter as 0..2: 1.5 becomes 0.75 and converts back to 1.5,
    // matching the clamp below and max in getParameterInfo.
    ParameterValue convertToNormalizedParameterValue(ParameterIndex,
                                                     ParameterValue v) const override
    {
        return v / 2;
    }
    ParameterValue convertFromNormalizedParameterValue(ParameterIndex,
                                                       ParameterValue v) const override
    {
        return v * 2;
    }
    ParameterValue constrainParameterValue(ParameterIndex, ParameterValue v) const override
    {
        // Clamps to 0..2, so 5 gives 2 and -1 gives 0.
        return v < 0 ? 0 : (v > 2 ? 2 : v);
    }

    void initialize() override
    {
        // Recorded before the hook runs, so the hook already finds its initialize entry in calls.
        record({"initialize"});
        if (onInitialize)
            onInitialize(*this);
    }
    Index getNumMidiInputPorts() const override { return 1; }
    Index getNumMidiOutputPorts() const override { return 1; }
    Index getNumInputChannels() const override { return inputChannels; }
    Index getNumOutputChannels() const override { return outputChannels; }

    // Stores only rate and size, which getSampleRate and getMaxBlockSize report back; the flag is
    // ignored.
    void prepareToProcess(double rate, Index blockSize, bool) override
    {
        sampleRate = rate;
        maxBlockSize = blockSize;
    }

    void process(ConstSampleArray, Index numInputs, SampleArray outputs, Index numOutputs,
                 Index sampleFrames) override
    {
        // Counts the call and the channel counts seen, then fills the outputs before the hook
        // runs, so the hook can overwrite the block.
        ++processCalls;
        lastNumInputs = numInputs;
        lastNumOutputs = numOutputs;
        // outputs must hold numOutputs channels of at least sampleFrames each; no channel is
        // checked for null.
        for (Index c = 0; c < numOutputs; ++c)
            for (Index s = 0; s < sampleFrames; ++s)
                outputs[c][s] = outputValue;
        if (onProcess)
            onProcess(*this);
    }

    void getState(PatcherStateInterface&) override {}
    // Writes values under their index as the strings "0", "1" and "2", not under the parameter
    // ids.
    void getPreset(PatcherStateInterface& preset) override
    {
        for (std::size_t i = 0; i < parameterValues.size(); ++i)
            preset.add(std::to_string(i).c_str(), parameterValues[i]);
    }
    // The state argument is ignored: values come from presetValues, applied up to the shorter of
    // the two vectors. Each value is followed by a change notice and a touch, so tests see both
    // while a preset is being set.
    void setPreset(MillisecondTime time, PatcherStateInterface&) override
    {
        record({"setPreset", time});
        for (std::size_t i = 0; i < presetValues.size() && i < parameterValues.size(); ++i)
        {
            parameterValues[i] = presetValues[i];
            getEngine()->notifyParameterValueChanged(i, presetValues[i], false);
            getEngine()->presetTouched();
        }
    }
    Index getNumDataRefs() const override { return 0; }
    DataRef* getDataRef(DataRefIndex) override { return nullptr; }
    Index getNumSignalInParameters() const override { return signalIns; }
    Index getNumSignalOutParameters() const override { return signalOuts; }
    const char* resolveTag(MessageTag) const override { return ""; }
    Index getNumMessages() const override { return 0; }
    Index getMaxBlockSize() const override { return maxBlockSize; }
    double getSampleRate() const override { return sampleRate; }
    bool hasFixedVectorSize() const override { return fixedVectorSize; }
    MillisecondTime getPatcherTime() const override { return 0; }

    void processMidiEvent(MillisecondTime t, int port, ConstByteArray data, Index length) override
    {
        // A zero-length message records 0 as its status instead of reading data[0].
        record({"midi", t, double(port), double(length ? data[0] : 0)});
    }
    void processClockEvent(MillisecondTime t, ClockId id, bool hasValue, ParameterValue v) override
    {
        // Clock events with a value are recorded as "clockValue" and those without as "clock"; the
        // value is kept either way.
        record({hasValue ? "clockValue" : "clock", t, double(id), v});
    }
    void processNormalizedParameterEvent(ParameterIndex i, ParameterValue v,
                                         MillisecondTime t) override
    {
        record({"normalized", t, double(i), v});
    }
    void processParameterEvent(ParameterIndex i, ParameterValue v, MillisecondTime t) override
    {
        record({"parameter", t, double(i), v});
    }
    void processOutletEvent(EngineLink* sender, OutletIndex i, ParameterValue v,
                            MillisecondTime t) override
    {
        record({"outlet", t, double(i), v, sender});
    }
    void processOutletAtCurrentTime(EngineLink* sender, OutletIndex i, ParameterValue v) override
    {
        // Time -1 marks delivery at the current time, since this path carries no time.
        record({"outletNow", -1, double(i), v, sender});
    }
    void processDataViewUpdate(DataRefIndex i, MillisecondTime t) override
    {
        record({"dataView", t, double(i)});
    }
    void processNumMessage(MessageTag tag, ObjectId, MillisecondTime t, double v) override
    {
        record({"num", t, double(tag), v});
    }
    void processListMessage(MessageTag tag, ObjectId, MillisecondTime t,
                            const listbase& payload) override
    {
        // Only the size of the payload is recorded, not its contents.
        record({"list", t, double(tag), double(payload.size())});
    }
    void processBangMessage(MessageTag tag, ObjectId, MillisecondTime t) override
    {
        record({"bang", t, double(tag)});
    }
    void processTempoEvent(MillisecondTime t, double tempo) override
    {
        record({"tempo", t, 0, tempo});
    }
    void processTransportEvent(MillisecondTime t, TransportState s) override
    {
        record({"transport", t, 0, double(s)});
    }
    void processBeatTimeEvent(MillisecondTime t, double beat) override
    {
        record({"beatTime", t, 0, beat});
    }
    void processTimeSignatureEvent(MillisecondTime t, int n, int d) override
    {
        record({"timeSignature", t, double(n), double(d)});
    }
    void processBBUEvent(MillisecondTime t, double bars, double, double) override
    {
        record({"bbu", t, 0, bars});
    }
    void processParameterBangEvent(ParameterIndex i, MillisecondTime t) override
    {
        record({"parameterBang", t, double(i)});
    }

private:
    void record(Call call)
    {
        // Appends before running onEvent, so the hook sees this call as the last entry and
        // anything it triggers is recorded after it.
        calls.push_back(call);
        if (onEvent)
            onEvent(*this, calls.back());
    }
};

// Records everything the engine hands to an active parameter interface.
class RecordingInterface : public WithoutParameters<ParameterEventInterfaceImpl>
{
public:
    // Keeps the causing event alongside the index and value the engine reported.
    struct Notice
    {
        ParameterEvent cause;
        ParameterIndex index;
        ParameterValue value;
    };

    std::vector<Notice> notices;
    std::vector<EventVariant> outgoing;
    std::vector<EventVariant> incoming; // drained into the engine before each block
    // These count calls to the refresh and push overrides, which do nothing else.
    Index refreshes = 0;
    Index pushes = 0;

    // Copies out only the outgoing events holding type T, in the order they were pushed.
    template <typename T>
    std::vector<T> outgoingOf() const
    {
        std::vector<T> result;
        for (const EventVariant& e : outgoing)
            if (const auto* typed = std::get_if<T>(&e))
                result.push_back(*typed);
        return result;
    }

    // Events scheduled on the interface wait in incoming until the engine drains them.
    void scheduleEvent(EventVariant event) override { incoming.push_back(std::move(event)); }
    void drainEvents() override {}

    void refreshParameterCountAndValues() override { ++refreshes; }
    void notifyParameterValueChanged(ParameterEvent cause, ParameterIndex index,
                                     ParameterValue value) override
    {
        notices.push_back({cause, index, value});
    }
    // Moves every incoming event into the engine's list, raising any time before now to now so
    // that past events are dispatched at the block start; incoming is emptied afterwards.
    void drainIncomingQueueToEventList(EventList<EventVariant>& list, MillisecondTime now) override
    {
        for (EventVariant& e : incoming)
        {
            if (getEventTime(e) < now)
                setEventTime(e, now);
            list.addEvent(std::move(e));
        }
        incoming.clear();
    }
    void pushDirtyParameters(MillisecondTime) override { ++pushes; }
    void pushOutgoingEvent(EventVariant event) override { outgoing.push_back(std::move(event)); }
    void notifyOutgoingEvents() override {}
    // Always reports active and ignores deactivation, so nothing here takes the interface out of
    // use.
    bool isActive() override { return true; }
    void deactivate() override {}
    void notifyParameterInterfaceDeleted() override {}
};

// A child object of a patcher that sends values through an outlet.
class ChildObject : public EngineLink
{
public:
    ~ChildObject() = default;
};

// An engine core that hosts a RecordingPatcher prepared at `sampleRate`
// with blocks of `blockSize` frames, and renders into owned buffers.
class CoreHarness
{
public:
    // A null patcher argument makes a new RecordingPatcher; either way the engine takes it through
    // UniquePtr, so the caller must not delete a patcher it passes in.
    explicit CoreHarness(double sampleRate = 48000, Index blockSize = 64,
                         RecordingPatcher* patcher = nullptr)
        : patcher(patcher != nullptr ? patcher : new RecordingPatcher())
    {
        // Order: install the patcher, prepare, then register the interface.
        engine.setPatcher(UniquePtr<PatcherInterface>(this->patcher));
        engine.prepareToProcess(sampleRate, blockSize);
        engine.addActiveInterface(&interface);
    }

    // interface is declared after engine and so destroyed before it; removing it here keeps the
    // engine from holding it past that point.
    ~CoreHarness() { engine.removeActiveInterface(&interface); }

    // Renders one block of `frames` frames into `channels` output channels.
    void render(Index frames, Index channels = 2)
    {
        // Buffers are prefilled with -7, so samples the engine never wrote stand out.
        buffers.assign(channels, std::vector<double>(frames, -7.0));
        pointers.clear();
        for (auto& b : buffers)
            pointers.push_back(b.data());
        // No inputs are passed; the channel pointers live in a member, so the array outlives the
        // call.
        engine.process(nullptr, 0, pointers.data(), channels, frames);
    }

    // Block length in ms from the patcher's recorded rate: 64 frames at 48000 Hz give 64 * (1000 /
    // 48000), about 1.333 ms.
    double blockMs(Index frames) const { return double(frames) * (1000 / patcher->sampleRate); }

    // engine is declared first, so it exists before the constructor body installs the patcher into
    // it.
    EngineCore engine;
    RecordingPatcher* patcher;
    RecordingInterface interface;
    std::vector<std::vector<double>> buffers;
    std::vector<double*> pointers;
};

} // namespace PatchEngine::Testing
