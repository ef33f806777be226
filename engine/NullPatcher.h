/*
 * Every query answers zero, null, false or an empty tag, and every event handler discards its
 * input. prepareToProcess is the only call that keeps state: the last rate and block size it
 * received are what getSampleRate and getMaxBlockSize report, and both are 0 until it is first
 * called.
 */
#pragma once

// The empty patcher: the engine hosts it whenever no real patcher is
// installed. It has no parameters and renders silence on two outputs.

#include "engine/PatcherInterface.h"
#include "engine/WithoutParameters.h"

#include <algorithm>

namespace PatchEngine
{

class NullPatcher : public WithoutParameters<PatcherInterfaceImpl>
{
public:
    NullPatcher() = default;
    ~NullPatcher() override = default;

    void initialize() override {}
    Index getNumMidiInputPorts() const override { return 0; }
    Index getNumMidiOutputPorts() const override { return 0; }
    Index getNumInputChannels() const override { return 0; }
    Index getNumOutputChannels() const override { return 2; }

    // The force flag is ignored, because each call simply overwrites both values.
    void prepareToProcess(double sampleRate, Index maxBlockSize, bool) override
    {
        _sampleRate = sampleRate;
        _maxBlockSize = maxBlockSize;
    }

    // Zeros as many channels as the caller passes, not just the two it declares, and skips null
    // channel pointers. A null array, zero channels or zero frames leaves everything untouched;
    // with 4 channels of 64 frames, all 256 samples become 0.0.
    void process(ConstSampleArray, Index, SampleArray outputs, Index numOutputs,
                 Index sampleFrames) override
    {
        if (outputs == nullptr || numOutputs == 0 || sampleFrames == 0)
            return;
        for (Index channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                std::fill_n(outputs[channel], sampleFrames, 0.0);
    }

    void getState(PatcherStateInterface&) override {}
    Index getNumDataRefs() const override { return 0; }
    DataRef* getDataRef(DataRefIndex) override { return nullptr; }
    Index getNumSignalInParameters() const override { return 0; }
    Index getNumSignalOutParameters() const override { return 0; }
    const char* resolveTag(MessageTag) const override { return ""; }
    Index getNumMessages() const override { return 0; }
    Index getMaxBlockSize() const override { return _maxBlockSize; }
    double getSampleRate() const override { return _sampleRate; }
    bool hasFixedVectorSize() const override { return false; }
    // Time never advances here, because no event or block moves it.
    MillisecondTime getPatcherTime() const override { return 0; }

    void processMidiEvent(MillisecondTime, int, ConstByteArray, Index) override {}
    void processClockEvent(MillisecondTime, ClockId, bool, ParameterValue) override {}
    void processNormalizedParameterEvent(ParameterIndex, ParameterValue, MillisecondTime) override
    {
    }
    void processParameterEvent(ParameterIndex, ParameterValue, MillisecondTime) override {}
    void processOutletEvent(EngineLink*, OutletIndex, ParameterValue, MillisecondTime) override {}
    void processOutletAtCurrentTime(EngineLink*, OutletIndex, ParameterValue) override {}
    void processDataViewUpdate(DataRefIndex, MillisecondTime) override {}
    void processNumMessage(MessageTag, ObjectId, MillisecondTime, double) override {}
    void processListMessage(MessageTag, ObjectId, MillisecondTime, const listbase&) override {}
    void processBangMessage(MessageTag, ObjectId, MillisecondTime) override {}
    void processParameterBangEvent(ParameterIndex, MillisecondTime) override {}

private:
    double _sampleRate = 0;
    Index _maxBlockSize = 0;
};

} // namespace PatchEngine
