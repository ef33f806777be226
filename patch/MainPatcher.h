#pragma once

#include "engine/PatcherInterface.h"
#include "patch/MainParameterTable.h"
#include "patch/objects/DecaySnapshot.h"
#include "patch/objects/MessageSlide.h"
#include "patch/objects/NumberBox.h"
#include "patch/objects/ParamObject.h"
#include "patch/objects/PatcherTiming.h"
#include "patch/objects/Ramp.h"
#include "patch/objects/Scaler.h"
#include "patch/objects/Toggle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace PatchEngine
{

struct MainPatcherDsp;

// The reverb patch the engine runs: twenty parameters routed through number boxes,
// scalers and ramps into the input block, the tank and seven subpatchers, and the
// block-by-block signal flow from the input low cut to the limited output.
class MainPatcher : public PatcherInterfaceImpl
{
public:
    // Clock identifier of the decay-time snapshots.
    static constexpr ClockId decaySnapshotClock = 0x622a0c4f;
    // Completion clock of the mix ramp; arrives and is ignored.
    static constexpr ClockId mixRampClock = -62043057;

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
    Index getNumDataRefs() const override { return 44; }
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

    // The blocks, subpatchers and signals, for inspection by tests and tools.
    MainPatcherDsp& signalChain() { return *dsp; }
    const MainPatcherDsp& signalChain() const { return *dsp; }

    // The last number the main patcher delivered to each subpatcher inlet
    // (p_07 inlet 3, p_03 inlet 3, ...), for inspection.
    struct InletValues
    {
        double lowCutSwitch = 0; // p_07 "preq_LowCut~" inlet 3
        double lowCut = 0;       // p_03 "LowCut~" inlet 3
        double highCut = 0;      // p_04 "HighCut~" inlet 3
        double preLevel = 0;     // p_06 "preq_Level~" inlet 3
        double postLevel = 0;    // p_02 "postq_Level~" inlet 3
        double highMidFreq = 0;  // p_05 "HighMid~" inlet 3
        double highMidLevel = 0; // p_05 "HighMid~" inlet 4
        double highMidQ = 0;     // p_05 "HighMid~" inlet 5
    };
    const InletValues& inletValues() const { return inlets; }

    // The list held by the message box "message_obj-39".
    const listbase& messageBoxList() const { return message_01_list; }

private:
    // Common steps of every parameter change: clamp, store, report, announce, route.
    // Returns false (and changes nothing) for a NaN.
    bool applyParameter(ParameterIndex index, double value);
    void routeParameter(ParameterIndex index, double value);
    void updateTime(MillisecondTime time);
    void renderDecaySnapshot(const double* decay, Index n);
    void renderMixRamp(Index n);
    EngineInterface* engine() const { return getEngine(); }

    // Main patcher objects, named after their instances.
    void toggle_01_value_set(double v);
    void numberobj_13_value_set(double v); // low_cut
    void numberobj_14_value_set(double v); // preq_level
    void numberobj_15_value_set(double v); // post_level
    void numberobj_16_value_set(double v); // r_Feedback
    void numberobj_17_value_set(double v); // lfo1_rate
    void numberobj_18_value_set(double v); // mix
    void numberobj_19_value_set(double v); // mix after the divider
    void numberobj_20_value_set(double v); // himid_lev
    void numberobj_21_value_set(double v); // pre_del
    void numberobj_22_value_set(double v); // Size
    void numberobj_23_value_set(double v); // himidfq
    void numberobj_24_value_set(double v); // high_cut
    void numberobj_25_value_set(double v); // lfo1_bw
    void numberobj_26_value_set(double v); // himid_qf
    void numberobj_27_value_set(double v); // rt60_param
    void numberobj_28_value_set(double v); // xover
    void numberobj_29_value_set(double v); // bass_mult
    void scale_01_input_set(double v);     // apf_g
    void scale_02_input_set(double v);     // r_InGain into the tank
    void scale_03_input_set(double v);     // r_InGain into the input block
    void scale_04_input_set(double v);     // r_Damp
    void scale_05_input_set(double v);     // Size
    void scale_07_input_set(double v);     // r_Feedback
    void slide_01_input_set(double v);     // apf slide
    void expr_01_in1_set(double v);        // mix divider
    void linetilde_09_segments_set(double v);

    // Message inlets of the subpatchers.
    void p_02_in3_number_set(double v);
    void p_03_in3_number_set(double v);
    void p_04_in3_number_set(double v);
    void p_05_in3_number_set(double v);
    void p_05_in4_number_set(double v);
    void p_05_in5_number_set(double v);
    void p_06_in3_number_set(double v);
    void p_07_in3_number_set(double v);

    NumberBox* numberBoxForObject(ObjectId objectId);
    void continueFromNumberBox(ObjectId objectId, double value);

    PatcherTiming timing;
    bool signalsAllocated = false;
    std::array<ParamObject, MainParameterTable::count> params;

    Toggle toggle_01;
    NumberBox numberobj_13, numberobj_14, numberobj_15, numberobj_16, numberobj_17, numberobj_18,
        numberobj_19, numberobj_20, numberobj_21, numberobj_22, numberobj_23, numberobj_24,
        numberobj_25, numberobj_26, numberobj_27, numberobj_28, numberobj_29;
    Scaler scale_01, scale_02, scale_03, scale_04, scale_05, scale_07;
    MessageSlide slide_01;
    double expr_01_in2 = 100;
    Ramp linetilde_09;
    listbase message_01_list;
    DecaySnapshot snapshot_01;

    InletValues inlets;

    // Everything that renders audio: blocks, subpatchers, buffers.
    std::unique_ptr<MainPatcherDsp> dsp;
};

} // namespace PatchEngine
