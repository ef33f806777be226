/*
 * Implements the main patcher's parameter surface and lifecycle. The table's parameters come
 * first; higher indices are handed to the signal chain's subpatchers in list order. A change is
 * timed, rejected if NaN, clamped, stored, reported to the engine and then routed, and a bang
 * re-applies the current value by the same path. initialize rebuilds every parameter, ramp, box
 * and smoothed value with stored values, initialises the chain, then schedules the start-up bangs
 * that carry the stored values to their clamped initial ones. prepareToProcess sizes the per-block
 * signals before the chain is prepared.
 */
#include "patch/MainPatcher.h"

#include "patch/SignalChain.h"
#include "patch/StartupOrder.h"
#include "patch/subpatchers/SubpatcherBase.h"

#include <cmath>

namespace PatchEngine
{

using P = ParameterTable;

namespace
{
// Labels offered to hosts for two-step parameters.
const char* switchEnumValues[] = {"0", "1"};

// Glide time of the mix ramp, used at construction and again at every initialize.
constexpr double mixRampTimeMs = 10.0;
} // namespace

MainPatcher::MainPatcher()
    : mixRamp(0.0, mixRampTimeMs, 1.0), chain(std::make_unique<SignalChain>())
{
}

// The signal chain owns the subpatchers, which it destroys in reverse list order,
// then the data references and their views.
MainPatcher::~MainPatcher() = default;

// ---------------------------------------------------------------------------
// Parameter description

Index MainPatcher::getNumParameters() const
{
    // With main count C, index C + k is the k-th parameter counted across the subpatchers.
    return P::count + chain->subpatcherParameterCount();
}

const char* MainPatcher::getParameterName(ParameterIndex index) const
{
    // Name and id are both the row's id; indices past the main list, subpatcher ones included, get
    // the placeholder.
    return P::isValid(index) ? P::row(index).id : "bogus";
}

const char* MainPatcher::getParameterId(ParameterIndex index) const
{
    return P::isValid(index) ? P::row(index).id : "bogus";
}

void MainPatcher::getParameterInfo(ParameterIndex index, ParameterInfo* info) const
{
    // A null output or an index past the main list is ignored, so subpatcher parameters get no
    // info here.
    if (info == nullptr || !P::isValid(index))
        return;
    const auto& s = P::row(index);
    info->kind = 0;
    info->role = 2;
    info->min = s.min;
    info->max = s.max;
    info->initialValue = s.patch.initial;
    info->exponent = s.patch.exponent;
    info->steps = s.steps;
    info->reservedFlag = false;
    // Opaque flags, set for callers that look at them; nothing here reads them.
    info->flag1 = info->flag2 = info->flag3 = true;
    info->visible = true;
    // Only two-step parameters get enum labels.
    info->enumValues = s.steps == 2 ? switchEnumValues : nullptr;
    info->displayName = s.patch.name;
    info->unit = s.patch.unit;
    info->auxIndex = INVALID_INDEX;
}

ParameterValue MainPatcher::getParameterValue(ParameterIndex index)
{
    // Indices past the main list, subpatcher ones included, read as 0.
    return P::isValid(index) ? params[index].value : 0.0;
}

ParameterValue MainPatcher::convertToNormalizedParameterValue(ParameterIndex index,
                                                              ParameterValue value) const
{
    // Subpatcher indices fail the table's validity check and come back unchanged.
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

Index MainPatcher::getNumDataRefs() const
{
    return SignalChain::numDataRefs;
}

DataRef* MainPatcher::getDataRef(DataRefIndex index)
{
    return chain->getDataRef(index);
}

// ---------------------------------------------------------------------------
// Parameter changes

void MainPatcher::updateTime(MillisecondTime time)
{
    auto* e = engine();
    // Without an engine the current time is taken as 0.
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
        // Example: with subpatchers of 3 and 4 parameters, index C + 5 skips the first (5 ≥ 3, so
        // rest becomes 2) and sets parameter 2 of the second. An index past all of them is
        // dropped.
        for (auto* sub : chain->list)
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
    storeParameter(index, P::constrain(index, value));
    // Routes get the stored, clamped value, not the raw input.
    routeParameter(index, params[index].value);
    return true;
}

void MainPatcher::storeParameter(ParameterIndex index, double value)
{
    auto& param = params[index];
    param.set(value);
    sendParameter(index, false);
    // The preset is announced as touched only when touch() reports a change.
    if (param.touch())
    {
        if (auto* e = engine())
            e->presetTouched();
    }
}

void MainPatcher::sendParameter(ParameterIndex index, bool ignoreValue)
{
    if (auto* e = engine())
        e->notifyParameterValueChanged(index, ignoreValue ? 0.0 : getParameterValue(index),
                                       ignoreValue);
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
    // A bang re-runs the full change path on the current value, so clamping, notification and
    // routing all happen again. This is what the start-up bangs rely on.
    setParameterValue(index, getParameterValue(index), time);
}

// ---------------------------------------------------------------------------
// Lifecycle

void MainPatcher::initialize()
{
    for (std::size_t i = 0; i < P::count; ++i)
    {
        const auto& s = P::row(i);
        // Each parameter is rebuilt with its stored value, not its initial one; the bangs
        // scheduled below move it on.
        params[i] = ParamObject{};
        params[i].minimum = s.min;
        params[i].maximum = s.max;
        params[i].index = i;
        params[i].value = s.patch.stored;
    }

    // Only ramped rows have a glide. rampSlot counts the ramped rows before this one, so slots are
    // dense and in row order.
    for (std::size_t i = 0; i < P::count; ++i)
        if (P::row(i).isRamped())
            parameterRamps[rampSlot(i)].init(P::row(i).patch.stored, P::row(i).input.rampMs);

    // Each route's box starts from its table value.
    for (std::size_t r = 0; r < ParameterRoutes::count; ++r)
        routeBoxes[r] = ParameterRoutes::table[r].boxInitial;
    lowCutToggle = Toggle{};
    // Slide factors under 1: the early shape reaches the diffusion gain unsmoothed.
    earlyShapeToDiffusionGain.init(0.5, 0.99);
    mixRamp.init(0.0, mixRampTimeMs, 1.0);
    messageBox = listbase{};
    decaySnapshot.init(decaySnapshotIntervalMs);
    decayReadoutArrived = false;

    inlets = InletValues{};
    // Timing is reset before the chain is initialised, so the chain sees the default sample rate
    // until prepareToProcess.
    timing = PatcherTiming{};

    chain->initialize(*this, getEngine(), timing.sampleRate);

    // Bangs go out at time 0 in StartupOrder's sequence and only with an engine present; without
    // one, parameters keep their stored values.
    for (auto index : StartupOrder::mainPatcherOrder())
    {
        if (auto* e = engine())
            e->scheduleParameterBang(index, 0);
    }
}

void MainPatcher::prepareToProcess(double sampleRate, Index maxBlockSize, bool force)
{
    // Buffers are reallocated only on the first call or when the block grows; smaller blocks reuse
    // them.
    if (maxBlockSize > timing.maxBlockLength || !signalsAllocated)
        allocateSignals(maxBlockSize);
    // adopt reports whether rate or size changed, and the chain gets that along with force.
    const bool changed = timing.adopt(sampleRate, maxBlockSize);
    chain->prepareObjects(getEngine(), sampleRate, maxBlockSize, force, changed);
}

void MainPatcher::allocateSignals(Index maxBlockSize)
{
    chain->ensureSignals(maxBlockSize);
    mixRamp.resize(maxBlockSize);
    for (auto& ramp : parameterRamps)
        ramp.resize(maxBlockSize);
    signalsAllocated = true;
}

bool MainPatcher::signalStateIsFinite() const
{
    const auto& c = *chain;
    // Only the four DC blockers are checked; their feedback keeps a NaN or infinity indefinitely.
    for (const DcBlocker* b :
         {&c.inputBlocker0, &c.inputBlocker1, &c.outputBlocker0, &c.outputBlocker1})
        if (!std::isfinite(b->previousInput) || !std::isfinite(b->previousOutput))
            return false;
    return true;
}

void MainPatcher::clearSignalState()
{
    auto& c = *chain;
    for (DcBlocker* b : {&c.inputBlocker0, &c.inputBlocker1, &c.outputBlocker0, &c.outputBlocker1})
        b->reset();
    c.inputDiffuser.clearSignalState();
    c.tank.clearSignalState();
    // A forced preparation at the same rate and size only resets the subpatchers' filters.
    for (auto* sub : c.list)
        sub->prepareToProcess(timing.sampleRate, timing.maxBlockLength, true);
}

} // namespace PatchEngine
