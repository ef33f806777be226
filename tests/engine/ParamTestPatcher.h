/*
 * Serves as a test patcher on top of NullPatcher, with four ranged parameters taken from
 * paramTable and held as relaxed atomics. Every incoming parameter event or bang goes through
 * setParameterValue, which clamps the value, stores it, records a ReceivedEvent into a fixed array
 * and reports it to the engine. process checks each block against the prepared maximum and applies
 * at most one pending self-change posted by changeFromPatch. It then writes outputs that mix both
 * inputs. Tests read prepareCount, overrun, largestBlock, blocks and the recorded events
 * afterwards.
 */
#pragma once

// A small patcher for the parameter-interface, facade and threading tests: a few ranged
// parameters, a record of the parameter events it receives, and a two-channel process
// whose outputs mix both inputs, so that any aliasing of inputs and outputs would show.

#include "engine/NullPatcher.h"
#include "engine/PatcherInterface.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

namespace PatchEngine
{
namespace ParamTest
{

// One parameter's range and initial value; its position in paramTable is its ParameterIndex.
struct ParamDef
{
    const char* id;
    double min;
    double max;
    double initial;
};

// "gain" 0..800 (the 5000-becomes-800 case), "mix" 0..1, "rt60" 0..100, "mode" -1..1.
constexpr std::array<ParamDef, 4> paramTable = {{
    {"gain", 0.0, 800.0, 100.0},
    {"mix", 0.0, 1.0, 0.5},
    {"rt60", 0.0, 100.0, 2.0},
    {"mode", -1.0, 1.0, 0.0},
}};

// value is the clamped value that was stored, not the one the caller passed.
struct ReceivedEvent
{
    ParameterIndex index;
    ParameterValue value;
    MillisecondTime time;
    // The engine clock at delivery, i.e. the start of the block that dispatched it.
    MillisecondTime blockStart;
};

class ParamTestPatcher : public NullPatcher
{
public:
    // Once this many events are recorded, further ones are dropped without notice.
    static constexpr std::size_t maxRecorded = 4096;

    // Seeds every value with its table initial, so gain reads 100 before any event arrives.
    ParamTestPatcher()
    {
        for (std::size_t i = 0; i < paramTable.size(); ++i)
            values[i].store(paramTable[i].initial, std::memory_order_relaxed);
    }

    Index getNumParameters() const override { return paramTable.size(); }
    const char* getParameterName(ParameterIndex index) const override { return idOf(index); }
    const char* getParameterId(ParameterIndex index) const override { return idOf(index); }
    void getParameterInfo(ParameterIndex index, ParameterInfo* info) const override
    {
        // An unknown index or a null info leaves info untouched.
        if (index >= paramTable.size() || info == nullptr)
            return;
        info->min = paramTable[index].min;
        info->max = paramTable[index].max;
        info->initialValue = paramTable[index].initial;
        info->visible = true;
    }
    // Read from other threads while the audio thread writes: relaxed atomics.
    ParameterValue getParameterValue(ParameterIndex index) override
    {
        // An unknown index reads as 0.0 rather than indexing past the array.
        return index < paramTable.size() ? values[index].load(std::memory_order_relaxed) : 0.0;
    }
    void setParameterValue(ParameterIndex index, ParameterValue value,
                           MillisecondTime time) override
    {
        if (index >= paramTable.size())
            return;
        // Clamping comes before storing, so setting gain to 5000 stores, records and reports 800.
        value = constrainParameterValue(index, value);
        values[index].store(value, std::memory_order_relaxed);
        // Records even when the value is unchanged, so a bang shows up as an event.
        record(index, value, time);
        // Before the patcher is installed there is no engine; the value is then only stored and
        // recorded.
        if (auto* engine = getEngine())
            engine->notifyParameterValueChanged(index, value, false);
    }
    ParameterValue convertToNormalizedParameterValue(ParameterIndex index,
                                                     ParameterValue value) const override
    {
        if (index >= paramTable.size())
            return 0;
        const auto& s = paramTable[index];
        // The value is clamped first, so the result stays within 0..1: gain 200 gives 200/800 =
        // 0.25, and mode 0 gives (0+1)/2 = 0.5.
        return (constrainParameterValue(index, value) - s.min) / (s.max - s.min);
    }
    ParameterValue convertFromNormalizedParameterValue(ParameterIndex index,
                                                       ParameterValue normalized) const override
    {
        if (index >= paramTable.size())
            return 0;
        const auto& s = paramTable[index];
        // For example, mode with normalized 0.75 gives -1 + 0.75*2 = 0.5; inputs outside 0..1 are
        // clamped to the ends.
        return s.min + std::clamp(normalized, 0.0, 1.0) * (s.max - s.min);
    }
    ParameterValue constrainParameterValue(ParameterIndex index,
                                           ParameterValue value) const override
    {
        // An unknown index passes the value through unchanged.
        if (index >= paramTable.size())
            return value;
        return std::clamp(value, paramTable[index].min, paramTable[index].max);
    }

    void processParameterEvent(ParameterIndex index, ParameterValue value,
                               MillisecondTime time) override
    {
        // Routing through setParameterValue means engine-dispatched events are clamped, recorded
        // and reported exactly like direct sets.
        setParameterValue(index, value, time);
    }
    void processParameterBangEvent(ParameterIndex index, MillisecondTime time) override
    {
        // A bang re-applies the current value, so it is recorded and reported again without
        // changing it.
        setParameterValue(index, getParameterValue(index), time);
    }

    Index getNumInputChannels() const override { return 2; }
    Index getNumOutputChannels() const override { return 2; }

    void prepareToProcess(double sampleRate, Index maxBlockSize, bool force) override
    {
        NullPatcher::prepareToProcess(sampleRate, maxBlockSize, force);
        // Atomic because a test thread may read the count while the engine prepares on another.
        prepareCount.fetch_add(1, std::memory_order_relaxed);
    }

    void process(ConstSampleArray inputs, Index numInputs, SampleArray outputs, Index numOutputs,
                 Index sampleFrames) override
    {
        // overrun is sticky: once set, nothing in this class clears it.
        if (sampleFrames > getMaxBlockSize())
            overrun.store(true, std::memory_order_relaxed);
        // largestBlock and blocks are plain fields written by the audio thread; read them only
        // once processing has stopped.
        largestBlock = std::max(largestBlock, sampleFrames);
        ++blocks;

        // A change the patch makes on its own, as a decay read-out does.
        const int selfIndex = selfChangeIndex.exchange(-1);
        // exchange(-1) takes a posted change at most once; -1 means none is pending.
        if (selfIndex >= 0)
        {
            const double v = constrainParameterValue(Index(selfIndex), selfChangeValue.load());
            values[std::size_t(selfIndex)].store(v, std::memory_order_relaxed);
            getEngine()->notifyParameterValueChanged(Index(selfIndex), v, false);
        }

        // out0 = in0 + in1 * mix, out1 = in0 - in1 + a running ramp.
        const double mix = values[1].load(std::memory_order_relaxed);
        // mix is read once per block, so a change applied mid-block takes effect from the next
        // block.
        for (Index i = 0; i < sampleFrames; ++i)
        {
            // Missing input channels count as silence, and missing output channels are skipped.
            const double a = numInputs > 0 ? inputs[0][i] : 0.0;
            const double b = numInputs > 1 ? inputs[1][i] : 0.0;
            // ramp carries across blocks, so after 1024 frames it has reached 1.0; a repeated or
            // skipped block changes out1.
            ramp += 1.0 / 1024.0;
            if (numOutputs > 0)
                outputs[0][i] = a + b * mix;
            if (numOutputs > 1)
                outputs[1][i] = a - b + ramp;
        }
    }

    // Makes the patch set parameter `index` to `value` during its next block.
    void changeFromPatch(int index, double value)
    {
        // The value is stored before the index, so once process sees the index it also reads this
        // value.
        selfChangeValue.store(value);
        selfChangeIndex.store(index);
    }

    std::size_t recordedCount() const { return recorded; }
    // Valid only for i below recordedCount().
    const ReceivedEvent& received(std::size_t i) const { return events[i]; }

    std::atomic<int> prepareCount{0};
    std::atomic<bool> overrun{false};
    Index largestBlock = 0;
    Index blocks = 0;

private:
    // An unknown index gives an empty string.
    static const char* idOf(ParameterIndex index)
    {
        return index < paramTable.size() ? paramTable[index].id : "";
    }

    // Fixed storage: recording must not allocate on the audio thread.
    void record(ParameterIndex index, ParameterValue value, MillisecondTime time)
    {
        if (recorded >= maxRecorded)
            return;
        auto* engine = getEngine();
        // blockStart is 0 when no engine is attached.
        events[recorded++] = {index, value, time, engine ? engine->getCurrentTime() : 0.0};
    }

    std::array<std::atomic<double>, paramTable.size()> values;
    std::array<ReceivedEvent, maxRecorded> events{};
    std::size_t recorded = 0;
    double ramp = 0;
    // -1 means no change from the patch is pending.
    std::atomic<int> selfChangeIndex{-1};
    std::atomic<double> selfChangeValue{0};
};

} // namespace ParamTest
} // namespace PatchEngine
