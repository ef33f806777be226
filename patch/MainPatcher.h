#pragma once

#include "engine/PatcherInterface.h"
#include "patch/ParameterRoutes.h"
#include "patch/ParameterTable.h"
#include "patch/objects/DecaySnapshot.h"
#include "patch/objects/MessageSlide.h"
#include "patch/objects/NumberBox.h"
#include "patch/objects/ParamObject.h"
#include "patch/objects/PatcherTiming.h"
#include "patch/objects/Ramp.h"
#include "patch/objects/Toggle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace PatchEngine
{

struct SignalChain;

// The reverb patch the engine runs: the parameters of ParameterTable routed through number boxes,
// scalers and ramps into the input block, the tank and seven subpatchers, and the
// block-by-block signal flow from the input low cut to the limited output.
// MainPatcher.cpp: parameters and lifecycle; MainPatcherRoutes.cpp: where values go;
// MainPatcherMessages.cpp: messages, MIDI, clocks and presets; SignalFlow.cpp: one block.
class MainPatcher : public PatcherInterfaceImpl
{
public:
    // Clock identifier of the decay-time snapshots.
    static constexpr ClockId decaySnapshotClock = 0x622a0c4f;
    // The decay snapshot measures every this many milliseconds.
    static constexpr double decaySnapshotIntervalMs = 5.0;

    MainPatcher();
    ~MainPatcher() override;

    // ParameterInterface
    Index getNumParameters() const override;
    const char* getParameterName(ParameterIndex index) const override;
    const char* getParameterId(ParameterIndex index) const override;
    void getParameterInfo(ParameterIndex index, ParameterInfo* info) const override;
    ParameterValue getParameterValue(ParameterIndex index) override;
    void setParameterValue(ParameterIndex index, ParameterValue value,
                           MillisecondTime time) override;
    ParameterValue convertToNormalizedParameterValue(ParameterIndex index,
                                                     ParameterValue value) const override;
    ParameterValue convertFromNormalizedParameterValue(ParameterIndex index,
                                                       ParameterValue value) const override;
    ParameterValue constrainParameterValue(ParameterIndex index,
                                           ParameterValue value) const override;

    // BaseInterface / ProcessInterface
    void initialize() override;
    Index getNumMidiInputPorts() const override { return 1; }
    Index getNumMidiOutputPorts() const override { return 0; }
    Index getNumInputChannels() const override { return 2; }
    Index getNumOutputChannels() const override { return 2; }
    void prepareToProcess(double sampleRate, Index maxBlockSize, bool force = false) override;
    void process(ConstSampleArray inputs, Index numInputs, SampleArray outputs, Index numOutputs,
                 Index sampleFrames) override;

    // PatcherInterface
    using PatcherInterface::initialize;
    void getState(PatcherStateInterface&) override {}
    void getPreset(PatcherStateInterface& preset) override;
    void setPreset(MillisecondTime time, PatcherStateInterface& preset) override;
    Index getNumDataRefs() const override;
    DataRef* getDataRef(DataRefIndex index) override;
    Index getNumSignalInParameters() const override { return 0; }
    Index getNumSignalOutParameters() const override { return 0; }
    const char* resolveTag(MessageTag tag) const override;
    Index getNumMessages() const override { return 0; }
    Index getMaxBlockSize() const override { return timing.maxBlockLength; }
    double getSampleRate() const override { return timing.sampleRate; }
    bool hasFixedVectorSize() const override { return false; }
    MillisecondTime getPatcherTime() const override { return timing.patcherTime; }
    void sendParameter(ParameterIndex index, bool ignoreValue) override;

    // EventTarget / PatcherEventTarget
    void processMidiEvent(MillisecondTime time, int port, ConstByteArray data,
                          Index length) override;
    void processClockEvent(MillisecondTime time, ClockId clockId, bool hasValue,
                           ParameterValue value) override;
    void processNormalizedParameterEvent(ParameterIndex index, ParameterValue value,
                                         MillisecondTime time) override;
    void processParameterEvent(ParameterIndex index, ParameterValue value,
                               MillisecondTime time) override;
    void processOutletEvent(EngineLink* sender, OutletIndex index, ParameterValue value,
                            MillisecondTime time) override;
    void processOutletAtCurrentTime(EngineLink*, OutletIndex, ParameterValue) override {}
    void processDataViewUpdate(DataRefIndex index, MillisecondTime time) override;
    void processNumMessage(MessageTag tag, ObjectId objectId, MillisecondTime time,
                           double payload) override;
    void processListMessage(MessageTag tag, ObjectId objectId, MillisecondTime time,
                            const listbase& payload) override;
    void processBangMessage(MessageTag tag, ObjectId objectId, MillisecondTime time) override;
    void processParameterBangEvent(ParameterIndex index, MillisecondTime time) override;

    // False once a NaN or an infinity has reached the DC blockers around the chain, whose
    // state would keep it for good (the limiter hides it as silence or full scale). Cheap
    // enough for the host to check once per block.
    bool signalStateIsFinite() const;
    // Zeroes every delay line and filter state in place, without allocating; parameters,
    // ramps and smoothed values are kept. Audio thread, between blocks.
    void clearSignalState();

    // The decay read-out the patch settles on at these values of the size and decay parameters,
    // once the tank's size has glided to its setting: each value goes through its parameter's
    // range, its route and the tank's inlet as a change would, into the tank's own estimate. It
    // needs neither a block nor the sample rate, so it holds before the first block. Any thread.
    static double settledDecayReadout(double size, double decay);

    // What the tail depends on: the decay read-out at these settings (seconds) and the values of
    // the pre-delay, decay and bass multiplier parameters.
    struct TailSettings
    {
        double decayReadout = 0;
        double preDelayMs = 0;
        double decay = 0;
        double bassMultiplier = 1;
        bool frozen = false; // the tank holds what it has: the tail never ends
    };
    // Hosts are told at most this, also for settings whose tail never ends.
    static constexpr double tailCapSeconds = 120.0;
    // How long the patch keeps sounding after its input stops, at most tailCapSeconds: for hosts
    // that stop processing (or end a bounce) once the reported tail is over; infinity while
    // frozen, which hosts take for a tail that never ends. Any thread.
    static double tailSeconds(const TailSettings& settings);

    // True once a decay snapshot has reached the read-out since initialize(); until then
    // the read-out parameter holds its stored value.
    bool hasDecayReadout() const { return decayReadoutArrived; }

    // A parameter that takes the generic path into the patch (PatchInput): its value as set, and
    // for a ramped one its glide over this block, one value per sample (valid inside process()).
    double parameter(ParameterTable::Index index) const { return params[index].value; }
    const double* parameterRamp(ParameterTable::Index index) const
    {
        return parameterRamps[rampSlot(index)].output();
    }

    // The blocks, subpatchers and signals, for inspection by tests and tools.
    SignalChain& signalChain() { return *chain; }
    const SignalChain& signalChain() const { return *chain; }

    // The last number the main patcher delivered to each subpatcher inlet, for inspection.
    struct InletValues
    {
        double lowCutSwitch = 0;     // "preq_LowCut~" inlet 3
        double lowCutFrequency = 0;  // "LowCut~" inlet 3
        double highCutFrequency = 0; // "HighCut~" inlet 3
        double inputLevel = 0;       // "preq_Level~" inlet 3
        double outputLevel = 0;      // "postq_Level~" inlet 3
        double highMidFrequency = 0; // "HighMid~" inlet 3
        double highMidGain = 0;      // "HighMid~" inlet 4
        double highMidQ = 0;         // "HighMid~" inlet 5
    };
    const InletValues& inletValues() const { return inlets; }

    // The list held by the message box "message_obj-39".
    const listbase& messageBoxList() const { return messageBox; }

private:
    // Common steps of every parameter change: clamp, store, report, announce, route.
    // Returns false (and changes nothing) for a NaN.
    bool applyParameter(ParameterIndex index, double value);
    // Stores a value the patch itself produced (no NaN), reports and announces it.
    void storeParameter(ParameterIndex index, double value);
    void updateTime(MillisecondTime time);
    // What the read-out keeps of a decay estimate.
    static double decayReadoutOf(double estimate)
    {
        return ParameterTable::clamp(estimate, 0, ParameterTable::decayReadoutMaximum);
    }
    EngineInterface* engine() const { return getEngine(); }

    // The routes (ParameterRoutes.h): a parameter into each of its routes; a value into
    // one route at its box; a routed value to its target.
    void routeParameter(ParameterIndex index, double value);
    void enterRoute(std::size_t route, double value);
    void deliver(ParameterRoutes::Target target, double value);

    // The per-block signal flow and the two control-rate renderers inside it.
    void renderDecaySnapshot(const double* decay, Index n);
    void renderMixRamp(double* position, Index n);
    // The tank, holding as far as the freeze has glided (in steps of holdStep samples).
    void renderTank(Index n);
    static constexpr Index holdStep = 32;

    PatcherTiming timing;
    bool signalsAllocated = false;
    std::array<ParamObject, ParameterTable::count> params;

    // The glides of the ramped parameters, in row order.
    static constexpr std::size_t rampSlot(std::size_t index) { return rampedRowsBefore(index); }
    std::array<Ramp, rampedRowsBefore(ParameterTable::count)> parameterRamps;
    void renderParameterRamps(Index n);
    // Sizes every per-block signal for blocks of up to maxBlockSize samples.
    void allocateSignals(Index maxBlockSize);

    // State of the routes' boxes (number boxes by route, the one toggle).
    std::array<NumberBox, ParameterRoutes::count> routeBoxes;
    Toggle lowCutToggle;
    // Early-reflection shape on its way to the diffusion gain.
    MessageSlide earlyShapeToDiffusionGain;
    // The mix position glides over 10 ms; its samples drive the mix stage.
    Ramp mixRamp;
    // The list held by "message_obj-39"; nothing downstream reads it.
    listbase messageBox;
    DecaySnapshot decaySnapshot;
    bool decayReadoutArrived = false;

    InletValues inlets;

    // Everything that renders audio: blocks, subpatchers, signals.
    std::unique_ptr<SignalChain> chain;
};

} // namespace PatchEngine
