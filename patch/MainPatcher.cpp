#include "patch/MainPatcher.h"

#include "engine/state/PatcherStateInterface.h"
#include "patch/MainPatcherDsp.h"
#include "patch/MidiControlBindings.h"
#include "patch/StartupOrder.h"
#include "patch/subpatchers/Subpatcher_72.h"
#include "patch/subpatchers/Subpatcher_73.h"
#include "patch/subpatchers/Subpatcher_74.h"
#include "patch/subpatchers/Subpatcher_75.h"
#include "patch/subpatchers/Subpatcher_76.h"
#include "patch/subpatchers/Subpatcher_77.h"
#include "patch/subpatchers/Subpatcher_78.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace PatchEngine
{

using P = MainParameterTable;

namespace
{

constexpr MessageTag tagValin = messageTag("valin");
constexpr MessageTag tagFormat = messageTag("format");
constexpr MessageTag tagListin = messageTag("listin");

constexpr MessageTag objMessage39 = messageTag("message_obj-39");
constexpr MessageTag objToggle37 = messageTag("toggle_obj-37");
constexpr MessageTag objNumber6 = messageTag("number_obj-6");
constexpr MessageTag objNumber20 = messageTag("number_obj-20");
constexpr MessageTag objNumber24 = messageTag("number_obj-24");
constexpr MessageTag objNumber35 = messageTag("number_obj-35");
constexpr MessageTag objNumber42 = messageTag("number_obj-42");
constexpr MessageTag objNumber43 = messageTag("number_obj-43");
constexpr MessageTag objNumber50 = messageTag("number_obj-50");
constexpr MessageTag objNumber68 = messageTag("number_obj-68");
constexpr MessageTag objNumber87 = messageTag("number_obj-87");
constexpr MessageTag objNumber103 = messageTag("number_obj-103");
constexpr MessageTag objNumber105 = messageTag("number_obj-105");
constexpr MessageTag objNumber120 = messageTag("number_obj-120");
constexpr MessageTag objNumber136 = messageTag("number_obj-136");
constexpr MessageTag objNumber139 = messageTag("number_obj-139");

const char* const knownTags[] = {
    "setup",          "valin",          "valout",         "format",         "listin",
    "listout",        "message_obj-39", "toggle_obj-37",  "number_obj-6",   "number_obj-20",
    "number_obj-24",  "number_obj-35",  "number_obj-42",  "number_obj-43",  "number_obj-50",
    "number_obj-68",  "number_obj-87",  "number_obj-103", "number_obj-105", "number_obj-120",
    "number_obj-136", "number_obj-139",
};

const char* lowcutEnumValues[] = {"0", "1"};

void setupBox(NumberBox& box, double lo, double hi)
{
    box = NumberBox{};
    box.setRange(lo, hi);
}

void setupBoxMax(NumberBox& box, double hi)
{
    box = NumberBox{};
    box.hasMaximum = true;
    box.maximum = hi;
}

// An inlet delivery first brings the subpatcher's clock to the main patcher's time,
// so that its ramp starts at the same sample offset.
void deliver(SubpatcherBase& sub, MillisecondTime time)
{
    sub.updateTime(time);
}

// Hard limit to [-1, 1]. A NaN becomes 0: the host must never see a non-finite
// sample, and infinities are limited like any other out-of-range value.
void limit(const double* in, double* out, Index n)
{
    for (Index i = 0; i < n; ++i)
    {
        const double x = in[i];
        out[i] = x > 1 ? 1.0 : x < -1 ? -1.0 : std::isnan(x) ? 0.0 : x;
    }
}

void setupScaler(Scaler& s, double inLow, double inHigh, double outLow, double outHigh)
{
    s.inputLow = inLow;
    s.inputHigh = inHigh;
    s.outputLow = outLow;
    s.outputHigh = outHigh;
    s.exponent = 1;
}

} // namespace

MainPatcher::MainPatcher() : linetilde_09(0.0, 10.0, 1.0), dsp(std::make_unique<MainPatcherDsp>())
{
}

// The DSP part owns the subpatchers, which it destroys in reverse list order,
// then the data references and their views.
MainPatcher::~MainPatcher() = default;

// ---------------------------------------------------------------------------
// Parameter description

Index MainPatcher::getNumParameters() const
{
    return P::count + dsp->subpatcherParameterCount();
}

const char* MainPatcher::getParameterName(ParameterIndex index) const
{
    return P::isValid(index) ? P::row(index).id : "bogus";
}

const char* MainPatcher::getParameterId(ParameterIndex index) const
{
    return P::isValid(index) ? P::row(index).id : "bogus";
}

void MainPatcher::getParameterInfo(ParameterIndex index, ParameterInfo* info) const
{
    if (info == nullptr || !P::isValid(index))
        return;
    const auto& s = P::row(index);
    info->kind = 0;
    info->role = 2;
    info->min = s.min;
    info->max = s.max;
    info->initialValue = s.initial;
    info->exponent = s.exponent;
    info->steps = s.steps;
    info->reservedFlag = false;
    info->flag1 = info->flag2 = info->flag3 = true;
    info->visible = true;
    info->enumValues = s.steps == 2 ? lowcutEnumValues : nullptr;
    info->displayName = s.displayName;
    info->unit = s.unit;
    info->auxIndex = INVALID_INDEX;
}

ParameterValue MainPatcher::getParameterValue(ParameterIndex index)
{
    return P::isValid(index) ? params[index].value : 0.0;
}

ParameterValue MainPatcher::convertToNormalizedParameterValue(ParameterIndex index,
                                                              ParameterValue value) const
{
    return P::toNormalized(index, value);
}

ParameterValue MainPatcher::convertFromNormalizedParameterValue(ParameterIndex index,
                                                                ParameterValue value) const
{
    return P::fromNormalized(index, value);
}

ParameterValue MainPatcher::constrainParameterValue(ParameterIndex index,
                                                    ParameterValue value) const
{
    return P::constrain(index, value);
}

// ---------------------------------------------------------------------------
// Parameter changes

void MainPatcher::updateTime(MillisecondTime time)
{
    auto* e = engine();
    timing.update(time, e != nullptr ? e->getCurrentTime() : 0.0);
}

void MainPatcher::setParameterValue(ParameterIndex index, ParameterValue value,
                                    MillisecondTime time)
{
    updateTime(time);
    if (P::isValid(index))
        applyParameter(index, value);
    else
    {
        // Indices past the list belong to the subpatchers, in list order.
        ParameterIndex rest = index - P::count;
        for (auto* sub : dsp->list)
        {
            if (rest < sub->getNumParameters())
            {
                sub->setParameterValue(rest, value, time);
                return;
            }
            rest -= sub->getNumParameters();
        }
    }
}

bool MainPatcher::applyParameter(ParameterIndex index, double value)
{
    // A NaN has no place in any range; storing it would also poison every route.
    if (std::isnan(value))
        return false;
    auto& param = params[index];
    param.set(P::constrain(index, value));
    sendParameter(index, false);
    if (param.touch())
    {
        if (auto* e = engine())
            e->presetTouched();
    }
    routeParameter(index, param.value);
    return true;
}

void MainPatcher::sendParameter(ParameterIndex index, bool ignoreValue)
{
    if (auto* e = engine())
        e->notifyParameterValueChanged(index, ignoreValue ? 0.0 : getParameterValue(index),
                                       ignoreValue);
}

void MainPatcher::routeParameter(ParameterIndex index, double v)
{
    switch (index)
    {
    case P::lowcut:
        toggle_01_value_set(v);
        break;
    case P::low_cut:
        numberobj_13_value_set(v);
        break;
    case P::preq_level:
        numberobj_14_value_set(v);
        break;
    case P::post_level:
        numberobj_15_value_set(v);
        break;
    case P::r_Feedback:
        numberobj_16_value_set(v);
        break;
    case P::r_InGain:
        scale_02_input_set(v);
        scale_03_input_set(v);
        break;
    case P::lfo1_rate:
        numberobj_17_value_set(v);
        break;
    case P::r_Damp:
        scale_04_input_set(v);
        break;
    case P::apf_g:
        scale_01_input_set(v);
        break;
    case P::mix:
        numberobj_18_value_set(v);
        break;
    case P::pre_del:
        numberobj_21_value_set(v);
        break;
    case P::Size:
        numberobj_22_value_set(v);
        break;
    case P::himidfq:
        numberobj_23_value_set(v);
        break;
    case P::himid_lev:
        numberobj_20_value_set(v);
        break;
    case P::high_cut:
        numberobj_24_value_set(v);
        break;
    case P::lfo1_bw:
        numberobj_25_value_set(v);
        break;
    case P::himid_qf:
        numberobj_26_value_set(v);
        break;
    case P::rt60_param:
        numberobj_27_value_set(v);
        break;
    case P::xover:
        numberobj_28_value_set(v);
        break;
    case P::bass_mult:
        numberobj_29_value_set(v);
        break;
    default:
        break;
    }
}

void MainPatcher::processParameterEvent(ParameterIndex index, ParameterValue value,
                                        MillisecondTime time)
{
    setParameterValue(index, value, time);
}

void MainPatcher::processNormalizedParameterEvent(ParameterIndex index, ParameterValue value,
                                                  MillisecondTime time)
{
    setParameterValueNormalized(index, value, time);
}

void MainPatcher::processParameterBangEvent(ParameterIndex index, MillisecondTime time)
{
    setParameterValue(index, getParameterValue(index), time);
}

// ---------------------------------------------------------------------------
// Routes

void MainPatcher::toggle_01_value_set(double v)
{
    p_07_in3_number_set(toggle_01.set(v));
}

void MainPatcher::numberobj_13_value_set(double v)
{
    p_03_in3_number_set(numberobj_13.set(v));
}

void MainPatcher::numberobj_14_value_set(double v)
{
    p_06_in3_number_set(numberobj_14.set(v));
}

void MainPatcher::numberobj_15_value_set(double v)
{
    p_02_in3_number_set(numberobj_15.set(v));
}

void MainPatcher::numberobj_16_value_set(double v)
{
    scale_07_input_set(numberobj_16.set(v));
}

void MainPatcher::scale_07_input_set(double v)
{
    dsp->tank.setFeedback(P::clamp(scale_07.input(&v, 1), 0, 1));
}

void MainPatcher::scale_02_input_set(double v)
{
    dsp->tank.setInputGain(P::clamp(scale_02.input(&v, 1), 0, 1));
}

void MainPatcher::scale_03_input_set(double v)
{
    dsp->inputDiffuser.setInputGain(P::clamp(scale_03.input(&v, 1), 0, 1));
}

void MainPatcher::numberobj_17_value_set(double v)
{
    const double rate = numberobj_17.set(v);
    dsp->tank.setModulationRate(rate);
    dsp->inputDiffuser.setModulationRate(rate);
}

void MainPatcher::scale_04_input_set(double v)
{
    const double damping = P::clamp(scale_04.input(&v, 1), 200, 12000);
    dsp->tank.setDampingFrequency(damping);
    dsp->inputDiffuser.setDampingFrequency(damping);
}

void MainPatcher::scale_01_input_set(double v)
{
    slide_01_input_set(scale_01.input(&v, 1));
}

void MainPatcher::slide_01_input_set(double v)
{
    dsp->inputDiffuser.setDiffusionGain(P::clamp(slide_01.input(v), -1, 1));
}

void MainPatcher::numberobj_18_value_set(double v)
{
    expr_01_in1_set(numberobj_18.set(v));
}

void MainPatcher::expr_01_in1_set(double v)
{
    numberobj_19_value_set(expr_01_in2 == 0 ? 0.0 : v / expr_01_in2);
}

void MainPatcher::numberobj_19_value_set(double v)
{
    linetilde_09_segments_set(numberobj_19.set(v));
}

void MainPatcher::linetilde_09_segments_set(double v)
{
    linetilde_09.setTarget(v, timing);
}

void MainPatcher::numberobj_21_value_set(double v)
{
    dsp->inputDiffuser.setPreDelay(numberobj_21.set(v));
}

void MainPatcher::numberobj_22_value_set(double v)
{
    scale_05_input_set(numberobj_22.set(v));
}

void MainPatcher::scale_05_input_set(double v)
{
    const double size = P::clamp(scale_05.input(&v, 1), 0.2, 2);
    dsp->tank.setSize(size);
    dsp->inputDiffuser.setSize(size);
}

void MainPatcher::numberobj_23_value_set(double v)
{
    p_05_in3_number_set(numberobj_23.set(v));
}

void MainPatcher::numberobj_20_value_set(double v)
{
    p_05_in4_number_set(numberobj_20.set(v));
}

void MainPatcher::numberobj_24_value_set(double v)
{
    p_04_in3_number_set(numberobj_24.set(v));
}

void MainPatcher::numberobj_25_value_set(double v)
{
    const double depth = numberobj_25.set(v);
    dsp->tank.setModulationDepth(depth);
    dsp->inputDiffuser.setModulationDepth(depth);
}

void MainPatcher::numberobj_26_value_set(double v)
{
    p_05_in5_number_set(numberobj_26.set(v));
}

void MainPatcher::numberobj_27_value_set(double v)
{
    numberobj_27.set(v);
}

void MainPatcher::numberobj_28_value_set(double v)
{
    dsp->tank.setCrossoverFrequency(numberobj_28.set(v));
}

void MainPatcher::numberobj_29_value_set(double v)
{
    dsp->tank.setBassMultiplier(P::clamp(numberobj_29.set(v), 0.25, 2));
}

void MainPatcher::p_02_in3_number_set(double v)
{
    inlets.postLevel = v;
    deliver(*dsp->p_02, timing.patcherTime);
    dsp->p_02->in3_number_set(v);
}

void MainPatcher::p_03_in3_number_set(double v)
{
    inlets.lowCut = v;
    deliver(*dsp->p_03, timing.patcherTime);
    dsp->p_03->in3_number_set(v);
}

void MainPatcher::p_04_in3_number_set(double v)
{
    inlets.highCut = v;
    deliver(*dsp->p_04, timing.patcherTime);
    dsp->p_04->in3_number_set(v);
}

void MainPatcher::p_05_in3_number_set(double v)
{
    inlets.highMidFreq = v;
    deliver(*dsp->p_05, timing.patcherTime);
    dsp->p_05->in3_number_set(v);
}

void MainPatcher::p_05_in4_number_set(double v)
{
    inlets.highMidLevel = v;
    deliver(*dsp->p_05, timing.patcherTime);
    dsp->p_05->numberobj_08_value_set(v);
}

void MainPatcher::p_05_in5_number_set(double v)
{
    inlets.highMidQ = v;
    deliver(*dsp->p_05, timing.patcherTime);
    dsp->p_05->in5_number_set(v);
}

void MainPatcher::p_06_in3_number_set(double v)
{
    inlets.preLevel = v;
    deliver(*dsp->p_06, timing.patcherTime);
    dsp->p_06->in3_number_set(v);
}

void MainPatcher::p_07_in3_number_set(double v)
{
    inlets.lowCutSwitch = v;
    deliver(*dsp->p_07, timing.patcherTime);
    dsp->p_07->in3_number_set(v);
}

// ---------------------------------------------------------------------------
// Messages

const char* MainPatcher::resolveTag(MessageTag tag) const
{
    for (const char* text : knownTags)
    {
        if (messageTag(text) == tag)
            return text;
    }
    if (const char* text = dsp->resolveTag(tag))
        return text;
    return "";
}

NumberBox* MainPatcher::numberBoxForObject(ObjectId objectId)
{
    switch (objectId)
    {
    case objNumber6:
        return &numberobj_24;
    case objNumber20:
        return &numberobj_22;
    case objNumber24:
        return &numberobj_13;
    case objNumber35:
        return &numberobj_16;
    case objNumber42:
        return &numberobj_27;
    case objNumber43:
        return &numberobj_26;
    case objNumber50:
        return &numberobj_28;
    case objNumber68:
        return &numberobj_14;
    case objNumber87:
        return &numberobj_15;
    case objNumber103:
        return &numberobj_20;
    case objNumber105:
        return &numberobj_23;
    case objNumber120:
        return &numberobj_29;
    case objNumber136:
        return &numberobj_19;
    case objNumber139:
        return &numberobj_18;
    default:
        return nullptr;
    }
}

void MainPatcher::continueFromNumberBox(ObjectId objectId, double v)
{
    switch (objectId)
    {
    case objToggle37:
        toggle_01_value_set(v);
        break;
    case objNumber6:
        numberobj_24_value_set(v);
        break;
    case objNumber20:
        numberobj_22_value_set(v);
        break;
    case objNumber24:
        numberobj_13_value_set(v);
        break;
    case objNumber35:
        numberobj_16_value_set(v);
        break;
    case objNumber42:
        numberobj_27_value_set(v);
        break;
    case objNumber43:
        numberobj_26_value_set(v);
        break;
    case objNumber50:
        numberobj_28_value_set(v);
        break;
    case objNumber68:
        numberobj_14_value_set(v);
        break;
    case objNumber87:
        numberobj_15_value_set(v);
        break;
    case objNumber103:
        numberobj_20_value_set(v);
        break;
    case objNumber105:
        numberobj_23_value_set(v);
        break;
    case objNumber120:
        numberobj_29_value_set(v);
        break;
    case objNumber136:
        numberobj_19_value_set(v);
        break;
    case objNumber139:
        numberobj_18_value_set(v);
        break;
    default:
        break;
    }
}

void MainPatcher::processNumMessage(MessageTag tag, ObjectId objectId, MillisecondTime time,
                                    double payload)
{
    // A NaN would pass the boxes' clamps and settle in a ramp or filter for good.
    if (std::isnan(payload))
        return;
    updateTime(time);
    switch (tag)
    {
    case tagValin:
        continueFromNumberBox(objectId, payload);
        break;
    case tagFormat:
        if (auto* box = numberBoxForObject(objectId))
            box->setFormat(payload);
        break;
    case tagListin:
        if (objectId == objMessage39)
            message_01_list = listbase{payload};
        break;
    default:
        break;
    }
    for (auto* sub : dsp->list)
        sub->processNumMessage(tag, objectId, time, payload);
}

void MainPatcher::processListMessage(MessageTag tag, ObjectId objectId, MillisecondTime time,
                                     const listbase& payload)
{
    updateTime(time);
    if (tag == tagListin && objectId == objMessage39)
        message_01_list = payload;
    for (auto* sub : dsp->list)
        sub->processListMessage(tag, objectId, time, payload);
}

void MainPatcher::processBangMessage(MessageTag tag, ObjectId objectId, MillisecondTime time)
{
    updateTime(time);
    for (auto* sub : dsp->list)
        sub->processBangMessage(tag, objectId, time);
}

void MainPatcher::processOutletEvent(EngineLink* sender, OutletIndex index, ParameterValue value,
                                     MillisecondTime time)
{
    updateTime(time);
    processOutletAtCurrentTime(sender, index, value);
}

// ---------------------------------------------------------------------------
// MIDI and clocks

void MainPatcher::processMidiEvent(MillisecondTime time, int, ConstByteArray data, Index length)
{
    updateTime(time);
    MidiControlBindings::dispatch(data, length,
                                  [this](std::size_t index, double normalized)
                                  { applyParameter(index, P::fromNormalized(index, normalized)); });
}

void MainPatcher::processClockEvent(MillisecondTime time, ClockId clockId, bool,
                                    ParameterValue value)
{
    updateTime(time);
    if (clockId != decaySnapshotClock || std::isnan(value))
        return;
    auto& param = params[P::rt60_param];
    param.set(P::clamp(value, 0, 6907));
    sendParameter(P::rt60_param, false);
    if (param.touch())
    {
        if (auto* e = engine())
            e->presetTouched();
    }
    numberobj_27_value_set(param.value);
}

void MainPatcher::processDataViewUpdate(DataRefIndex index, MillisecondTime time)
{
    updateTime(time);
    dsp->dataViewUpdated(index, time);
}

// ---------------------------------------------------------------------------
// Presets

void MainPatcher::getPreset(PatcherStateInterface& preset)
{
    preset.add("__presetid", "lumasil");
    for (auto index : P::presetWriteOrder)
        preset.getSubState(P::row(index).id).add("value", params[index].value);
    for (std::size_t i = 0; i < MainPatcherDsp::numSubpatchers; ++i)
        dsp->list[i]->getPreset(
            preset.getSubState("__sps").getSubState(MainPatcherDsp::subpatcherNames[i]));
}

void MainPatcher::setPreset(MillisecondTime time, PatcherStateInterface& preset)
{
    updateTime(time);
    for (std::size_t i = 0; i < MainPatcherDsp::numSubpatchers; ++i)
        dsp->list[i]->setPreset(
            time, preset.getSubState("__sps").getSubState(MainPatcherDsp::subpatcherNames[i]));
    for (auto index : P::presetReadOrder)
    {
        auto& entry = preset.getSubState(P::row(index).id);
        if (!entry.isEmpty())
            applyParameter(index, entry.getDouble("value"));
    }
}

// ---------------------------------------------------------------------------
// Lifecycle

void MainPatcher::initialize()
{
    for (std::size_t i = 0; i < P::count; ++i)
    {
        const auto& s = P::row(i);
        params[i] = ParamObject{};
        params[i].minimum = s.min;
        params[i].maximum = s.max;
        params[i].index = i;
        params[i].value = s.stored;
    }

    toggle_01 = Toggle{};
    setupBox(numberobj_13, 10, 1500);
    setupBox(numberobj_14, -100, 100);
    setupBox(numberobj_15, -100, 100);
    setupBox(numberobj_16, 0, 100);
    setupBoxMax(numberobj_17, 10);
    setupBox(numberobj_18, 0, 100);
    numberobj_19 = NumberBox{};
    setupBox(numberobj_20, -18, 18);
    setupBoxMax(numberobj_21, 500);
    setupBox(numberobj_22, 0, 100);
    setupBox(numberobj_23, 1000, 8000);
    setupBox(numberobj_24, 300, 20000);
    setupBoxMax(numberobj_25, 10);
    setupBox(numberobj_26, 0.5, 7);
    numberobj_27 = NumberBox{};
    setupBox(numberobj_28, 400, 8000);
    setupBox(numberobj_29, 0, 4);

    setupScaler(scale_01, 0, 10, 0.5, 0.99);
    setupScaler(scale_02, 0, 100, 0, 2);
    setupScaler(scale_03, 0, 100, 0, 1);
    setupScaler(scale_04, 100, 0, 500, 16000);
    setupScaler(scale_05, 0, 100, 0.2, 2.0);
    setupScaler(scale_07, 0, 100, 0.1, 1.0);
    slide_01.init(0.5, 0.99);
    expr_01_in2 = 100;
    linetilde_09.init(0.0, 10.0, 1.0);
    message_01_list = listbase{};
    snapshot_01.init(5.0);

    inlets = InletValues{};
    timing = PatcherTiming{};

    dsp->initialize(*this, getEngine(), timing.sampleRate);

    for (auto index : StartupOrder::mainPatcherOrder())
    {
        if (auto* e = engine())
            e->scheduleParameterBang(index, 0);
    }
}

void MainPatcher::prepareToProcess(double sampleRate, Index maxBlockSize, bool force)
{
    // The spare pair of scratch buffers is never used, so it is not allocated.
    if (maxBlockSize > timing.maxBlockLength || !signalsAllocated)
    {
        dsp->ensureScratch(maxBlockSize);
        linetilde_09.resize(maxBlockSize);
        signalsAllocated = true;
    }
    const bool changed = timing.adopt(sampleRate, maxBlockSize);
    dsp->prepareObjects(getEngine(), sampleRate, maxBlockSize, force, changed);
}

bool MainPatcher::signalStateIsFinite() const
{
    const auto& d = *dsp;
    for (const DcBlocker* b :
         {&d.inputBlocker0, &d.inputBlocker1, &d.outputBlocker0, &d.outputBlocker1})
        if (!std::isfinite(b->previousInput) || !std::isfinite(b->previousOutput))
            return false;
    return true;
}

void MainPatcher::clearSignalState()
{
    auto& d = *dsp;
    for (DcBlocker* b : {&d.inputBlocker0, &d.inputBlocker1, &d.outputBlocker0, &d.outputBlocker1})
        b->reset();
    d.inputDiffuser.clearSignalState();
    d.tank.clearSignalState();
    // A forced preparation at the same rate and size only resets the subpatchers' filters.
    for (auto* sub : d.list)
        sub->prepareToProcess(timing.sampleRate, timing.maxBlockLength, true);
}

DataRef* MainPatcher::getDataRef(DataRefIndex index)
{
    return dsp->getDataRef(index);
}

void MainPatcher::renderDecaySnapshot(const double* decay, Index n)
{
    auto* e = engine();
    // Every snapshot of a block is stamped with the start of the next block.
    const MillisecondTime stamp =
        timing.patcherTime + (1 / timing.sampleRate) * 1000 * static_cast<double>(n);
    snapshot_01.process(decay, n, timing.sampleRate,
                        [&](double value)
                        {
                            if (e != nullptr)
                                e->scheduleClockEventWithValue(this, decaySnapshotClock, stamp,
                                                               value);
                        });
}

void MainPatcher::renderMixRamp(Index n)
{
    linetilde_09.renderBlock(n, timing, engine(), this, mixRampClock);
}

void MainPatcher::process(ConstSampleArray ins, Index numInputs, SampleArray outs, Index numOutputs,
                          Index n)
{
    auto& d = *dsp;
    // Blocks longer than prepared break the host's promise; growing allocates,
    // but writing past the scratch buffers would be far worse.
    if (n > d.S1.size() || !signalsAllocated)
    {
        d.ensureScratch(n);
        linetilde_09.resize(n);
        signalsAllocated = true;
    }

    timing.blockLength = n;
    auto* e = engine();
    updateTime(e != nullptr ? e->getCurrentTime() : timing.patcherTime);

    const double* in0 = numInputs >= 1 && ins != nullptr && ins[0] != nullptr ? ins[0] : d.Z.data();
    const double* in1 = numInputs >= 2 && ins != nullptr && ins[1] != nullptr ? ins[1] : d.Z.data();
    double* out0 = numOutputs >= 1 && outs != nullptr && outs[0] != nullptr ? outs[0] : d.D.data();
    double* out1 = numOutputs >= 2 && outs != nullptr && outs[1] != nullptr ? outs[1] : d.D.data();
    double* S1 = d.S1.data();
    double* S2 = d.S2.data();
    double* S3 = d.S3.data();
    double* S4 = d.S4.data();
    double* S5 = d.S5.data();

    auto run = [n](SubpatcherBase& sub, std::initializer_list<const double*> from,
                   std::initializer_list<double*> to)
    { sub.process(from.begin(), from.size(), to.begin(), to.size(), n); };

    run(*d.p_07, {in0, in1}, {S1, S2});
    d.inputBlocker0.process(S1, S3, n);
    d.inputBlocker1.process(S2, S1, n);
    run(*d.p_06, {S3, S1}, {S2, S4});
    d.inputDiffuser.process(S2, S4, S3, S1, n);
    d.tank.process(S1, S3, S4, S2, S5, n);
    run(*d.p_03, {S4, S2}, {S3, S1});
    run(*d.p_05, {S3, S1}, {S2, S4});
    run(*d.p_04, {S2, S4}, {S1, S3});
    run(*d.p_02, {S1, S3}, {S4, S2});
    renderDecaySnapshot(S5, n);
    renderMixRamp(n);
    std::copy_n(linetilde_09.output(), n, S5);
    run(*d.p_01, {in0, in1, S4, S2, S5}, {S3, S1});

    d.outputBlocker0.process(S3, S5, n);
    limit(S5, out0, n);
    d.outputBlocker1.process(S1, S5, n);
    limit(S5, out1, n);

    timing.processedSamples += n;
}

} // namespace PatchEngine
