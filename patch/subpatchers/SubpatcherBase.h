#pragma once

#include "engine/PatcherInterface.h"
#include "engine/WithoutParameters.h"
#include "patch/objects/PatcherTiming.h"

#include <vector>

namespace PatchEngine
{

class Ramp;

// What every subpatcher shares: it has no parameters, data references or MIDI of its own,
// keeps its own clock, substitutes silence for missing inputs and discards missing outputs.
// A subclass supplies its objects' buffers and set-up, its block rendering and its messages.
class SubpatcherBase : public WithoutParameters<PatcherInterfaceImpl>
{
public:
    static constexpr MessageTag tagSetup = messageTag("setup");
    static constexpr MessageTag tagValin = messageTag("valin");
    static constexpr MessageTag tagFormat = messageTag("format");
    static constexpr MessageTag tagValout = messageTag("valout");

    // Brings the subpatcher's clock to `time` (ms): the owner calls this before delivering a
    // number to one of its inlets, so that ramps start at the right sample of the next block.
    void updateTime(MillisecondTime time);

    void setParameterOffset(ParameterIndex offset) { parameterOffset = offset; }

    // Parameters: none. What differs from the plain parameterless half: the names a lookup
    // answers, and a normalised value limited to [0, 1].
    const char* getParameterName(ParameterIndex) const override { return "bogus"; }
    const char* getParameterId(ParameterIndex) const override { return "bogus"; }
    ParameterValue convertFromNormalizedParameterValue(ParameterIndex,
                                                       ParameterValue value) const override;

    Index getNumMidiInputPorts() const override { return 0; }
    Index getNumMidiOutputPorts() const override { return 0; }
    Index getNumInputChannels() const override { return 2; }
    Index getNumOutputChannels() const override { return 2; }

    void prepareToProcess(double sampleRate, Index maxBlockSize, bool force = false) final;
    void process(ConstSampleArray inputs, Index numInputs, SampleArray outputs, Index numOutputs,
                 Index sampleFrames) final;

    void getState(PatcherStateInterface&) override {}
    void getPreset(PatcherStateInterface&) override {}
    void setPreset(MillisecondTime, PatcherStateInterface&) override {}
    Index getNumDataRefs() const override { return 0; }
    DataRef* getDataRef(DataRefIndex) override { return nullptr; }
    Index getNumSignalInParameters() const override { return 0; }
    Index getNumSignalOutParameters() const override { return 0; }
    Index getNumMessages() const override { return 0; }
    Index getMaxBlockSize() const override { return timing.maxBlockLength; }
    double getSampleRate() const override { return timing.sampleRate; }
    bool hasFixedVectorSize() const override { return false; }
    MillisecondTime getPatcherTime() const override { return timing.patcherTime; }
    void sendParameter(ParameterIndex index, bool ignoreValue) override;

    void processMidiEvent(MillisecondTime, int, ConstByteArray, Index) override {}
    void processClockEvent(MillisecondTime time, ClockId, bool, ParameterValue) override
    {
        updateTime(time);
    }
    void processNormalizedParameterEvent(ParameterIndex index, ParameterValue value,
                                         MillisecondTime time) override
    {
        setParameterValueNormalized(index, value, time);
    }
    void processParameterEvent(ParameterIndex index, ParameterValue value,
                               MillisecondTime time) override
    {
        setParameterValue(index, value, time);
    }
    void processParameterBangEvent(ParameterIndex index, MillisecondTime time) override
    {
        setParameterValue(index, getParameterValue(index), time);
    }
    void processOutletEvent(EngineLink* sender, OutletIndex index, ParameterValue value,
                            MillisecondTime time) override
    {
        updateTime(time);
        processOutletAtCurrentTime(sender, index, value);
    }
    void processOutletAtCurrentTime(EngineLink*, OutletIndex, ParameterValue) override {}
    void processDataViewUpdate(DataRefIndex, MillisecondTime) override {}
    void processNumMessage(MessageTag tag, ObjectId objectId, MillisecondTime time,
                           double payload) final;
    void processListMessage(MessageTag, ObjectId, MillisecondTime, const listbase&) override {}
    void processBangMessage(MessageTag, ObjectId, MillisecondTime) override {}

protected:
    SubpatcherBase() = default;

    // The texts of the four message tags every subpatcher knows, or null.
    static const char* resolveCommonTag(MessageTag tag);

    // Grows the objects' signal buffers to `maxBlockLength` samples.
    virtual void resizeObjectSignals(size_t maxBlockLength) = 0;
    // Per-object set-up after a preparation; `force` when the rate or block size changed.
    virtual void setupObjects(bool force) = 0;
    // Renders n samples; every channel pointer is valid.
    virtual void renderBlock(const double* const* inputs, double* const* outputs, size_t n) = 0;
    // A "valin" or "format" message to one of the subpatcher's objects.
    virtual void handleNumMessage(MessageTag tag, ObjectId objectId, double payload) = 0;

    // Renders a ramp for this block and schedules its completion clock when it finishes.
    void renderRamp(Ramp& ramp, ClockId completionId, size_t n);

    PatcherTiming timing;

private:
    void resizeSignals(size_t maxBlockLength);

    static constexpr size_t maxChannels = 5;

    ParameterIndex parameterOffset = 0;
    bool signalsAllocated = false;
    std::vector<double> zeroBuffer;
    std::vector<double> scratchBuffer;
};

} // namespace PatchEngine
