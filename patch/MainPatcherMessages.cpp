/*
 * Turns the engine's incoming events into changes to the main patcher's parameters and boxes, and
 * saves and restores its presets. Each handler first brings the patcher's clock to the event time.
 * It then acts on what the main patcher owns: the routes, the message box's list and the decay
 * read-out. Messages are also passed on to every subpatcher of the chain. Presets keep each
 * parameter's value under its saved id, and nest the subpatchers' states under one key, by
 * subpatcher name.
 */
#include "patch/MainPatcher.h"

#include "engine/state/PatcherStateInterface.h"
#include "patch/MidiControlBindings.h"
#include "patch/SignalChain.h"
#include "patch/subpatchers/SubpatcherBase.h"

#include <cmath>

namespace PatchEngine
{

using P = ParameterTable;

namespace
{
// Tags are compile-time hashes of their text, so they can label switch cases and be compared
// directly with incoming tags and object ids.
constexpr MessageTag tagValin = messageTag("valin");
constexpr MessageTag tagFormat = messageTag("format");
constexpr MessageTag tagListin = messageTag("listin");

// The message box that holds a list.
constexpr const char* messageBoxObject = "message_obj-39";

// Tags the main patcher knows besides its boxes' object names.
const char* const knownTags[] = {
    "setup", "valin", "valout", "format", "listin", "listout", messageBoxObject,
};

// The key that marks a preset as this patch's.
constexpr const char* presetId = "lumasil";
// Subpatcher presets go under this key, one entry per subpatcher name.
constexpr const char* subpatcherPresetsKey = "__sps";
} // namespace

// ---------------------------------------------------------------------------
// Messages

const char* MainPatcher::resolveTag(MessageTag tag) const
{
    // This is a reverse lookup: each candidate text is hashed and compared, first the fixed tags,
    // then the routes' box names, then the chain's own names.
    for (const char* text : knownTags)
    {
        if (messageTag(text) == tag)
            return text;
    }
    for (const auto& route : ParameterRoutes::table)
    {
        if (route.boxObject != nullptr && messageTag(route.boxObject) == tag)
            return route.boxObject;
    }
    if (const char* text = chain->resolveTag(tag))
        return text;
    return "";
}

void MainPatcher::processNumMessage(MessageTag tag, ObjectId objectId, MillisecondTime time,
                                    double payload)
{
    // A NaN would pass the boxes' clamps and settle in a ramp or filter for good.
    if (std::isnan(payload))
        return;
    updateTime(time);
    // findByObject returns count when no box carries this name, so isRoute guards every use of
    // route as an index into the table or routeBoxes.
    const std::size_t route = ParameterRoutes::findByObject(objectId);
    const bool isRoute = route < ParameterRoutes::count;
    switch (tag)
    {
    case tagValin:
        // A value typed into a box continues from that box.
        if (isRoute)
            enterRoute(route, payload);
        break;
    case tagFormat:
        // Only number boxes keep a display format; a format message for the toggle or for a
        // boxless route does nothing.
        if (isRoute && ParameterRoutes::table[route].box == ParameterRoutes::Box::number)
            routeBoxes[route].setFormat(payload);
        break;
    case tagListin:
        // A single number sent to the message box replaces its held list with a list built from
        // that number.
        if (objectId == messageTag(messageBoxObject))
            messageBox = listbase{payload};
        break;
    default:
        break;
    }
    // Every message also reaches each subpatcher, in list order, whether or not the main patcher
    // used it.
    for (auto* sub : chain->list)
        sub->processNumMessage(tag, objectId, time, payload);
}

void MainPatcher::processListMessage(MessageTag tag, ObjectId objectId, MillisecondTime time,
                                     const listbase& payload)
{
    updateTime(time);
    if (tag == tagListin && objectId == messageTag(messageBoxObject))
        messageBox = payload;
    for (auto* sub : chain->list)
        sub->processListMessage(tag, objectId, time, payload);
}

void MainPatcher::processBangMessage(MessageTag tag, ObjectId objectId, MillisecondTime time)
{
    updateTime(time);
    for (auto* sub : chain->list)
        sub->processBangMessage(tag, objectId, time);
}

void MainPatcher::processOutletEvent(EngineLink* sender, OutletIndex index, ParameterValue value,
                                     MillisecondTime time)
{
    updateTime(time);
    processOutletAtCurrentTime(sender, index, value);
}

// ---------------------------------------------------------------------------
// MIDI, clocks and data views

void MainPatcher::processMidiEvent(MillisecondTime time, int, ConstByteArray data, Index length)
{
    updateTime(time);
    // Each matching binding's 0..1 value becomes a parameter value through fromNormalized;
    // controller value 64 gives 64 * 0.007874015748 ≈ 0.504 before that mapping.
    MidiControlBindings::dispatch(data, length,
                                  [this](std::size_t index, double normalized)
                                  { applyParameter(index, P::fromNormalized(index, normalized)); });
}

void MainPatcher::processClockEvent(MillisecondTime time, ClockId clockId, bool,
                                    ParameterValue value)
{
    updateTime(time);
    // The mix ramp's completion clock arrives here too and is ignored.
    if (clockId != decaySnapshotClock || std::isnan(value))
        return;
    // The read-out is stored first and then routed as held in params, so the display box gets
    // exactly the stored value.
    storeParameter(P::decayReadout, decayReadoutOf(value));
    routeParameter(P::decayReadout, params[P::decayReadout].value);
    decayReadoutArrived = true;
}

void MainPatcher::processDataViewUpdate(DataRefIndex index, MillisecondTime time)
{
    updateTime(time);
    chain->dataViewUpdated(index, time);
}

// ---------------------------------------------------------------------------
// Presets

void MainPatcher::getPreset(PatcherStateInterface& preset)
{
    // The marker comes first; each parameter then sits under its saved id, and each subpatcher
    // under its own name inside one shared key.
    preset.add("__presetid", presetId);
    for (auto index : P::presetWriteOrder)
        preset.getSubState(P::row(index).id).add("value", params[index].value);
    for (std::size_t i = 0; i < SignalChain::numSubpatchers; ++i)
        chain->list[i]->getPreset(
            preset.getSubState(subpatcherPresetsKey).getSubState(SignalChain::subpatcherNames[i]));
}

void MainPatcher::setPreset(MillisecondTime time, PatcherStateInterface& preset)
{
    updateTime(time);
    // Subpatcher states are restored first and the parameters applied after them, so where both
    // set the same thing, the parameter's value is applied last.
    for (std::size_t i = 0; i < SignalChain::numSubpatchers; ++i)
        chain->list[i]->setPreset(
            time,
            preset.getSubState(subpatcherPresetsKey).getSubState(SignalChain::subpatcherNames[i]));
    for (auto index : P::presetReadOrder)
    {
        auto& entry = preset.getSubState(P::row(index).id);
        // A preset with no entry for this id leaves the parameter unchanged instead of resetting
        // it.
        if (!entry.isEmpty())
            applyParameter(index, entry.getDouble("value"));
    }
}

} // namespace PatchEngine
