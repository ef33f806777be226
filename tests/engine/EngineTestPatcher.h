/*
 * Test doubles for engine installation tests, built around one SharedLog that the test and every
 * patcher append to and search with find to check the order of events. InstallTestPatcher writes a
 * "<name> <event>" line for parameter events, clocks, data-ref updates, getState, initialize,
 * setPreset, prepare, held and finished blocks and its own destruction. A value crosses an
 * installation when the engine calls getState on the outgoing patcher, which stores carriedOut
 * under "carried", and initialize on the incoming one, which reads it into carriedIn. A BlockGate
 * set in gate stops the next process call on the audio thread until the test opens it.
 */
#pragma once

// A patcher for installation tests: it logs what the engine does to it into a
// log shared with the test (and with other patchers), can hold a block open on
// the audio thread, carries a value across an installation, and owns one named
// data reference.

#include "engine/DataRef.h"
#include "engine/NullPatcher.h"
#include "engine/state/PatcherStateInterface.h"

#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace PatchEngine::Testing
{

// Every member takes the mutex, so lines added from the audio thread and the test thread never
// interleave inside the vector, and get hands back a copy that the caller can read without holding
// the lock.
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
        // The lock is held for the whole scan, so a concurrent add cannot reallocate lines halfway
        // through the loop.
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line)
                return long(i);
        return -1;
    }

    bool contains(const std::string& line) const { return find(line) >= 0; }

private:
    // Mutable so that the const get and find can still lock it.
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

// Holds the next block inside the patcher until the test lets it go.
struct BlockGate
{
    // Set once, by process, when the held block has been reached.
    std::promise<void> entered;
    std::promise<void> release;
    // Built from release at construction because a promise hands out its future only once, and
    // process needs a future it can wait on.
    std::shared_future<void> released{release.get_future().share()};

    // This takes entered's only future, so it may be called once per gate, and each gate can hold
    // only one block.
    void waitUntilEntered() { entered.get_future().wait(); }
    // Setting the promise a second time throws, so each gate is opened once.
    void open() { release.set_value(); }
};

// A sub-object of a patcher that receives clock events.
class ClockReceiver : public EventTarget
{
public:
    // The log is held by reference and must outlive the receiver.
    ClockReceiver(SharedLog& log, std::string name) : log(log), name(std::move(name)) {}

    void processMidiEvent(MillisecondTime, int, ConstByteArray, Index) override {}
    // The line has the same format as InstallTestPatcher's, for example "a clock 3" for name "a"
    // and clock 3, so only the name shows which object received the clock.
    void processClockEvent(MillisecondTime, ClockId clockId, bool, ParameterValue) override
    {
        log.add(name + " clock " + std::to_string(clockId));
    }

private:
    SharedLog& log;
    std::string name;
};

class InstallTestPatcher : public NullPatcher
{
public:
    // The log must outlive the patcher, because the destructor still writes to it.
    InstallTestPatcher(SharedLog& log, std::string name) : log(log), name(std::move(name)) {}
    ~InstallTestPatcher() override { log.add(name + " destroyed"); }

    // Parameters clamp to [0, 1].
    std::vector<std::string> ids{"gain", "mix"};
    // Paired with ids by index: "gain" starts at 0.25 and "mix" at 0.5.
    std::vector<double> values{0.25, 0.5};
    double carriedOut = 0; // written by getState under "carried"
    // Stays -1 when the incoming state holds no "carried" value.
    double carriedIn = -1; // read by initialize from "carried"
    // process takes the pointer and clears it, so only the next block is held.
    BlockGate* gate = nullptr;
    // The throw comes after any gate and before "block done" is logged.
    bool throwInBlock = false;
    std::function<void(InstallTestPatcher&)> onInitialize;
    // Runs before values[0] is overwritten from the preset.
    std::function<void(InstallTestPatcher&)> onSetPreset;
    DataRef dataRef; // one named, non-internal reference when `withDataRef`
    bool withDataRef = false;
    double preparedRate = 0;
    Index preparedBlock = 0;
    // Counts every call to process, including blocks that are held or throw.
    Index processCalls = 0;

    Index getNumParameters() const override { return ids.size(); }
    const char* getParameterName(ParameterIndex i) const override
    {
        // An out-of-range index gives an empty name rather than reading past ids.
        return i < ids.size() ? ids[i].c_str() : "";
    }
    const char* getParameterId(ParameterIndex i) const override { return getParameterName(i); }
    ParameterValue getParameterValue(ParameterIndex i) override
    {
        return i < values.size() ? values[i] : 0;
    }
    // Stores the value without clamping and then notifies the engine, so this needs getEngine() to
    // return an engine.
    void setParameterValue(ParameterIndex i, ParameterValue v, MillisecondTime) override
    {
        if (i >= values.size())
            return;
        values[i] = v;
        getEngine()->notifyParameterValueChanged(i, v, false);
    }
    // Worked example: -0.2 gives 0, 1.7 gives 1 and 0.4 is unchanged; NaN fails both comparisons
    // and is returned unchanged.
    ParameterValue constrainParameterValue(ParameterIndex, ParameterValue v) const override
    {
        return v < 0 ? 0 : (v > 1 ? 1 : v);
    }
    // The line is logged before the value is applied, so it precedes anything the notification
    // sets off.
    void processParameterEvent(ParameterIndex i, ParameterValue v, MillisecondTime t) override
    {
        log.add(name + " parameter " + std::to_string(i));
        setParameterValue(i, v, t);
    }
    // A bang re-sends the current value, which produces a notification with an unchanged value.
    void processParameterBangEvent(ParameterIndex i, MillisecondTime t) override
    {
        setParameterValue(i, getParameterValue(i), t);
    }
    void processClockEvent(MillisecondTime, ClockId clockId, bool, ParameterValue) override
    {
        log.add(name + " clock " + std::to_string(clockId));
    }
    void processDataViewUpdate(DataRefIndex index, MillisecondTime) override
    {
        log.add(name + " dataref " + std::to_string(index));
    }

    void getState(PatcherStateInterface& state) override
    {
        log.add(name + " getState");
        state.add("carried", carriedOut);
    }
    void initialize(PatcherStateInterface& state) override
    {
        log.add(name + " initialize");
        // The lookup is guarded so that a state without the key leaves carriedIn at -1.
        if (state.containsValue("carried"))
            carriedIn = state.getDouble("carried");
        // The hook runs after carriedIn is read, so it can inspect the carried value.
        if (onInitialize)
            onInitialize(*this);
    }
    void getPreset(PatcherStateInterface& preset) override { preset.add("gain", values[0]); }
    void setPreset(MillisecondTime, PatcherStateInterface& preset) override
    {
        log.add(name + " setPreset");
        if (onSetPreset)
            onSetPreset(*this);
        // Read after the hook, so any change the hook makes to values[0] is overwritten; the
        // preset value is not clamped.
        values[0] = preset.getDouble("gain");
    }

    void prepareToProcess(double rate, Index block, bool force) override
    {
        log.add(name + " prepare");
        preparedRate = rate;
        preparedBlock = block;
        NullPatcher::prepareToProcess(rate, block, force);
    }
    void process(ConstSampleArray inputs, Index numInputs, SampleArray outputs, Index numOutputs,
                 Index frames) override
    {
        // The count goes up before the gate and before the throw.
        ++processCalls;
        if (gate != nullptr)
        {
            BlockGate* holding = gate;
            // The gate is cleared before the wait, so later blocks run through, and a gate whose
            // promises have been used is never touched again.
            gate = nullptr;
            // "block held" is logged before entered is signalled, so when waitUntilEntered returns
            // the line is already in the log.
            log.add(name + " block held");
            holding->entered.set_value();
            // The audio thread blocks here until the test calls open.
            holding->released.wait();
        }
        if (throwInBlock)
            throw std::runtime_error("block");
        NullPatcher::process(inputs, numInputs, outputs, numOutputs, frames);
        log.add(name + " block done");
    }

    Index getNumDataRefs() const override { return withDataRef ? 1 : 0; }
    DataRef* getDataRef(DataRefIndex index) override
    {
        // Only index 0 exists, and only while withDataRef is set.
        return withDataRef && index == 0 ? &dataRef : nullptr;
    }

private:
    SharedLog& log;
    std::string name;
};

// Ownership passes to the engine; the raw pointer the test keeps dangles once the engine destroys
// the patcher, which logs "<name> destroyed".
inline UniquePtr<PatcherInterface> owned(InstallTestPatcher* patcher)
{
    return UniquePtr<PatcherInterface>(patcher);
}

} // namespace PatchEngine::Testing
