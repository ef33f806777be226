#pragma once

// The engine tests' patcher and what goes with it.
//
// TestPatcher behaves like a small patch: ranged parameters that parameter events and bangs set
// and report to the engine, presets by identifier, and outputs that mix its inputs. It records
// every event that reaches it and every value it applies, what it was prepared for and what it
// rendered, and can write its lifecycle into a log shared with the test and with other patchers.
// Hooks run test code from inside it, as patch code would run.
//
// CoreHarness runs one in an engine core with a RecordingInterface, which records what the engine
// hands outwards.

#include "engine/DataRef.h"
#include "engine/EngineCore.h"
#include "engine/ParameterEventInterfaceImpl.h"
#include "engine/PatcherInterface.h"
#include "engine/WithoutParameters.h"
#include "engine/state/PatcherStateInterface.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace PatchEngine::Testing
{

struct TestParameter
{
    const char* id;
    double min;
    double max;
    double initial;
};

// "gain" 0..800 (so that 5000 becomes 800), "mix" 0..1, "rt60" 0..100 (the patch changes it on
// its own, as a read-out), "mode" -1..1.
inline const std::vector<TestParameter> defaultParameters = {
    {"gain", 0.0, 800.0, 100.0},
    {"mix", 0.0, 1.0, 0.5},
    {"rt60", 0.0, 100.0, 2.0},
    {"mode", -1.0, 1.0, 0.0},
};
constexpr ParameterIndex gain = 0, mix = 1, rt60 = 2, mode = 3;

// Lines from several patchers and threads, in the order they happened.
class SharedLog
{
public:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }

    std::vector<std::string> get() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

    // Position of the first line equal to `line`, or -1.
    long find(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line)
                return long(i);
        return -1;
    }

    bool contains(const std::string& line) const { return find(line) >= 0; }

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

// Holds the next block inside the patcher until the test lets it go.
struct BlockGate
{
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};

    void waitUntilEntered() { entered.get_future().wait(); }
    void open() { release.set_value(); }
};

// A sub-object of a patcher that receives clock events.
class ClockReceiver : public EventTarget
{
public:
    ClockReceiver(SharedLog& log, std::string name) : log(log), name(std::move(name)) {}

    void processMidiEvent(MillisecondTime, int, ConstByteArray, Index) override {}
    void processClockEvent(MillisecondTime, ClockId clockId, bool, ParameterValue) override
    {
        log.add(name + " clock " + std::to_string(clockId));
    }

private:
    SharedLog& log;
    std::string name;
};

// A child object of a patcher that sends values through an outlet.
class ChildObject : public EngineLink
{
public:
    ~ChildObject() = default;
};

// One event as it reached the patcher.
struct Call
{
    std::string_view kind;
    MillisecondTime time = 0;
    double id = 0; // clock id, parameter index, tag, data-ref index, outlet index
    double value = 0;
    const void* from = nullptr; // outlet sender
};

// One value the patcher applied to a parameter.
struct Change
{
    ParameterIndex index;
    ParameterValue value;
    MillisecondTime time;
};

class TestPatcher : public PatcherInterfaceImpl
{
public:
    // Entries beyond this many are not recorded: recording never allocates.
    static constexpr std::size_t recordCapacity = 4096;

    explicit TestPatcher(std::vector<TestParameter> parameterTable = defaultParameters)
        : parameters(std::move(parameterTable)),
          values(std::make_unique<std::atomic<double>[]>(parameters.size()))
    {
        for (std::size_t i = 0; i < parameters.size(); ++i)
            values[i].store(parameters[i].initial, std::memory_order_relaxed);
        calls.reserve(recordCapacity);
        changes.reserve(recordCapacity);
    }

    // Also writes "<name> <what happened>" into `log`, its destruction included.
    TestPatcher(SharedLog& log, std::string name,
                std::vector<TestParameter> parameterTable = defaultParameters)
        : TestPatcher(std::move(parameterTable))
    {
        this->log = &log;
        this->name = std::move(name);
    }

    ~TestPatcher() override { note("destroyed"); }

    // Shape, set before installation.
    Index inputChannels = 2;
    Index outputChannels = 2;
    Index signalIns = 0;
    Index signalOuts = 0;
    bool fixedVectorSize = false;

    // Test code run from inside the patcher: after each event is recorded (and before a
    // parameter event is applied), at the end of initialize() and at the end of each block.
    std::function<void(TestPatcher&, const Call&)> onEvent;
    std::function<void(TestPatcher&)> onInitialize;
    std::function<void(TestPatcher&)> onProcess;

    // Every event that reached it, with initialize and setPreset, in order.
    std::vector<Call> calls;
    // Every value it applied to a parameter, in order.
    std::vector<Change> changes;

    // Preparation and blocks.
    std::atomic<int> prepareCount{0};
    Index processCalls = 0;
    Index largestBlock = 0;
    Index lastNumInputs = 0;
    Index lastNumOutputs = 0;
    std::atomic<bool> overrun{false}; // a block longer than the prepared maximum arrived

    // For installation tests.
    BlockGate* gate = nullptr; // the next block waits inside the patcher until it opens
    bool throwInBlock = false;
    double carriedOut = 0; // written by getState under "carried"
    double carriedIn = -1; // read by initialize from "carried"
    DataRef dataRef;       // the patcher's one data reference when `withDataRef`
    bool withDataRef = false;

    EngineInterface& engine() { return *getEngine(); }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> result;
        for (const Call& call : calls)
            result.emplace_back(call.kind);
        return result;
    }

    // Makes the patch set parameter `index` to `value` on its own during its next block, as a
    // read-out does: reported to the engine, not recorded as an applied change.
    void changeFromPatch(int index, double value)
    {
        selfChangeValue.store(value);
        selfChangeIndex.store(index);
    }

    // Parameters. Values are atomics: other threads read them while the audio thread sets them.
    Index getNumParameters() const override { return parameters.size(); }
    const char* getParameterName(ParameterIndex index) const override { return idOf(index); }
    const char* getParameterId(ParameterIndex index) const override { return idOf(index); }
    void getParameterInfo(ParameterIndex index, ParameterInfo* info) const override
    {
        if (index >= parameters.size() || info == nullptr)
            return;
        info->min = parameters[index].min;
        info->max = parameters[index].max;
        info->initialValue = parameters[index].initial;
        info->visible = true;
    }
    ParameterValue getParameterValue(ParameterIndex index) override
    {
        return index < parameters.size() ? values[index].load(std::memory_order_relaxed) : 0.0;
    }
    void setParameterValue(ParameterIndex index, ParameterValue value,
                           MillisecondTime time) override
    {
        if (index >= parameters.size())
            return;
        value = constrainParameterValue(index, value);
        values[index].store(value, std::memory_order_relaxed);
        if (changes.size() < recordCapacity)
            changes.push_back({index, value, time});
        if (auto* e = getEngine())
            e->notifyParameterValueChanged(index, value, false);
    }
    ParameterValue convertToNormalizedParameterValue(ParameterIndex index,
                                                     ParameterValue value) const override
    {
        if (index >= parameters.size())
            return 0;
        const auto& p = parameters[index];
        return (constrainParameterValue(index, value) - p.min) / (p.max - p.min);
    }
    ParameterValue convertFromNormalizedParameterValue(ParameterIndex index,
                                                       ParameterValue normalized) const override
    {
        if (index >= parameters.size())
            return 0;
        const auto& p = parameters[index];
        return p.min + std::clamp(normalized, 0.0, 1.0) * (p.max - p.min);
    }
    ParameterValue constrainParameterValue(ParameterIndex index,
                                           ParameterValue value) const override
    {
        if (index >= parameters.size())
            return value;
        return std::clamp(value, parameters[index].min, parameters[index].max);
    }

    // Lifecycle and blocks.
    void initialize() override
    {
        record({"initialize"});
        if (onInitialize)
            onInitialize(*this);
    }
    void initialize(PatcherStateInterface& state) override
    {
        if (state.containsValue("carried"))
            carriedIn = state.getDouble("carried");
        PatcherInterfaceImpl::initialize(state);
    }
    void getState(PatcherStateInterface& state) override
    {
        note("getState");
        state.add("carried", carriedOut);
    }
    Index getNumMidiInputPorts() const override { return 1; }
    Index getNumMidiOutputPorts() const override { return 1; }
    Index getNumInputChannels() const override { return inputChannels; }
    Index getNumOutputChannels() const override { return outputChannels; }

    void prepareToProcess(double rate, Index blockSize, bool) override
    {
        note("prepare");
        sampleRate = rate;
        maxBlockSize = blockSize;
        prepareCount.fetch_add(1, std::memory_order_relaxed);
    }

    // Every output channel carries 1 plus a mix of the inputs that differs per channel, and the
    // second a running ramp: a rendered block shows, and so would inputs and outputs mixed up,
    // or frames rendered twice or skipped.
    void process(ConstSampleArray inputs, Index numInputs, SampleArray outputs, Index numOutputs,
                 Index sampleFrames) override
    {
        ++processCalls;
        lastNumInputs = numInputs;
        lastNumOutputs = numOutputs;
        if (sampleFrames > maxBlockSize)
            overrun.store(true, std::memory_order_relaxed);
        largestBlock = std::max(largestBlock, sampleFrames);
        if (gate != nullptr)
        {
            BlockGate* holding = gate;
            gate = nullptr;
            note("block held");
            holding->entered.set_value();
            holding->released.wait();
        }
        if (throwInBlock)
            throw std::runtime_error("block");

        const int selfIndex = selfChangeIndex.exchange(-1);
        if (selfIndex >= 0 && Index(selfIndex) < parameters.size())
        {
            const double v = constrainParameterValue(Index(selfIndex), selfChangeValue.load());
            values[std::size_t(selfIndex)].store(v, std::memory_order_relaxed);
            getEngine()->notifyParameterValueChanged(Index(selfIndex), v, false);
        }

        auto input = [&](Index channel, Index i)
        {
            return inputs != nullptr && channel < numInputs && inputs[channel] != nullptr
                       ? inputs[channel][i]
                       : 0.0;
        };
        for (Index i = 0; i < sampleFrames; ++i)
        {
            const double a = input(0, i), b = input(1, i);
            ramp += 1.0 / 1024.0;
            for (Index c = 0; c < numOutputs; ++c)
                if (outputs != nullptr && outputs[c] != nullptr)
                    outputs[c][i] = 1.0 + (c == 0 ? a + 0.5 * b : c == 1 ? a - b + ramp : 0.0);
        }
        if (onProcess)
            onProcess(*this);
        note("block done");
    }

    // Presets: each parameter by its identifier; on applying, those the preset holds. A value
    // of another kind throws, as the state's typed reads do.
    void getPreset(PatcherStateInterface& preset) override
    {
        for (std::size_t i = 0; i < parameters.size(); ++i)
            preset.add(parameters[i].id, getParameterValue(i));
    }
    void setPreset(MillisecondTime time, PatcherStateInterface& preset) override
    {
        record({"setPreset", time});
        for (std::size_t i = 0; i < parameters.size(); ++i)
        {
            if (!preset.containsValue(parameters[i].id))
                continue;
            setParameterValue(i, preset.getDouble(parameters[i].id), time);
            getEngine()->presetTouched();
        }
    }

    Index getNumDataRefs() const override { return withDataRef ? 1 : 0; }
    DataRef* getDataRef(DataRefIndex index) override
    {
        return withDataRef && index == 0 ? &dataRef : nullptr;
    }
    Index getNumSignalInParameters() const override { return signalIns; }
    Index getNumSignalOutParameters() const override { return signalOuts; }
    const char* resolveTag(MessageTag) const override { return ""; }
    Index getNumMessages() const override { return 0; }
    Index getMaxBlockSize() const override { return maxBlockSize; }
    double getSampleRate() const override { return sampleRate; }
    bool hasFixedVectorSize() const override { return fixedVectorSize; }
    MillisecondTime getPatcherTime() const override { return 0; }

    // Events: recorded; parameter events and bangs are then applied.
    void processParameterEvent(ParameterIndex i, ParameterValue v, MillisecondTime t) override
    {
        record({"parameter", t, double(i), v});
        setParameterValue(i, v, t);
    }
    void processNormalizedParameterEvent(ParameterIndex i, ParameterValue v,
                                         MillisecondTime t) override
    {
        record({"normalized", t, double(i), v});
        setParameterValue(i, convertFromNormalizedParameterValue(i, v), t);
    }
    void processParameterBangEvent(ParameterIndex i, MillisecondTime t) override
    {
        record({"parameterBang", t, double(i)});
        setParameterValue(i, getParameterValue(i), t);
    }
    void processMidiEvent(MillisecondTime t, int port, ConstByteArray data, Index length) override
    {
        record({"midi", t, double(port), double(length ? data[0] : 0)});
    }
    void processClockEvent(MillisecondTime t, ClockId id, bool hasValue, ParameterValue v) override
    {
        record({hasValue ? "clockValue" : "clock", t, double(id), v});
    }
    void processOutletEvent(EngineLink* sender, OutletIndex i, ParameterValue v,
                            MillisecondTime t) override
    {
        record({"outlet", t, double(i), v, sender});
    }
    void processOutletAtCurrentTime(EngineLink* sender, OutletIndex i, ParameterValue v) override
    {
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

private:
    const char* idOf(ParameterIndex index) const
    {
        return index < parameters.size() ? parameters[index].id : "";
    }

    // The log line of an event names what it carries: "clock 3", "parameter 1", "initialize".
    void record(const Call& call)
    {
        if (calls.size() < recordCapacity)
            calls.push_back(call);
        if (log != nullptr)
        {
            const bool withId = call.kind != "initialize" && call.kind != "setPreset";
            note(std::string(call.kind) +
                 (withId ? " " + std::to_string(static_cast<long long>(call.id)) : ""));
        }
        if (onEvent)
            onEvent(*this, call);
    }

    void note(const std::string& what)
    {
        if (log != nullptr)
            log->add(name + " " + what);
    }

    std::vector<TestParameter> parameters;
    std::unique_ptr<std::atomic<double>[]> values;
    double sampleRate = 0;
    Index maxBlockSize = 0;
    double ramp = 0;
    std::atomic<int> selfChangeIndex{-1};
    std::atomic<double> selfChangeValue{0};
    SharedLog* log = nullptr;
    std::string name;
};

inline UniquePtr<PatcherInterface> owned(TestPatcher* patcher)
{
    return UniquePtr<PatcherInterface>(patcher);
}

// Records everything the engine hands to an active parameter interface.
class RecordingInterface : public WithoutParameters<ParameterEventInterfaceImpl>
{
public:
    struct Notice
    {
        ParameterEvent cause;
        ParameterIndex index;
        ParameterValue value;
    };

    std::vector<Notice> notices;
    std::vector<EventVariant> outgoing;
    std::vector<EventVariant> incoming; // drained into the engine before each block
    Index refreshes = 0;
    Index pushes = 0;

    template <typename T>
    std::vector<T> outgoingOf() const
    {
        std::vector<T> result;
        for (const EventVariant& e : outgoing)
            if (const auto* typed = std::get_if<T>(&e))
                result.push_back(*typed);
        return result;
    }

    void scheduleEvent(EventVariant event) override { incoming.push_back(std::move(event)); }
    void drainEvents() override {}

    void refreshParameterCountAndValues() override { ++refreshes; }
    void notifyParameterValueChanged(ParameterEvent cause, ParameterIndex index,
                                     ParameterValue value) override
    {
        notices.push_back({cause, index, value});
    }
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
    bool isActive() override { return true; }
    void deactivate() override {}
    void notifyParameterInterfaceDeleted() override {}
};

// An engine core that hosts a TestPatcher prepared at `sampleRate` with blocks of `blockSize`
// frames, and renders into owned buffers.
class CoreHarness
{
public:
    explicit CoreHarness(double sampleRate = 48000, Index blockSize = 64,
                         TestPatcher* patcher = nullptr)
        : patcher(patcher != nullptr ? patcher : new TestPatcher())
    {
        engine.setPatcher(owned(this->patcher));
        engine.prepareToProcess(sampleRate, blockSize);
        engine.addActiveInterface(&interface);
    }

    ~CoreHarness() { engine.removeActiveInterface(&interface); }

    // Renders one block of `frames` frames into `channels` output channels.
    void render(Index frames, Index channels = 2)
    {
        buffers.assign(channels, std::vector<double>(frames, -7.0));
        pointers.clear();
        for (auto& b : buffers)
            pointers.push_back(b.data());
        engine.process(nullptr, 0, pointers.data(), channels, frames);
    }

    double blockMs(Index frames) const
    {
        return double(frames) * (1000 / patcher->getSampleRate());
    }

    EngineCore engine;
    TestPatcher* patcher;
    RecordingInterface interface;
    std::vector<std::vector<double>> buffers;
    std::vector<double*> pointers;
};

} // namespace PatchEngine::Testing
