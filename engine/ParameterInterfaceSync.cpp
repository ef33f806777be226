/*
 * Implements the interface without queues. Sets and scheduled events go straight to the engine
 * core, and values are read back from it. Reports of patch changes go straight to the handler. The
 * values vector mirrors what was last reported, so notifyParameterValueChanged can drop the echo
 * of this interface's own change; refreshParameterCountAndValues sizes and fills it, and
 * pushOutgoingEvent keeps it current.
 */
#include "engine/ParameterInterfaceSync.h"

#include "engine/EngineCore.h"
#include "engine/EventHandler.h"

#include <cmath>

namespace PatchEngine
{

namespace
{
// NaN == NaN is false, so two NaNs are matched separately: sameValue(NaN, NaN) is true,
// sameValue(0.5, 0.25) false.
bool sameValue(ParameterValue a, ParameterValue b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

ParameterInterfaceSync::ParameterInterfaceSync(EngineCore& engine, EventHandler* handler)
    : engine(engine), handler(handler)
{
}

ParameterInterfaceSync::~ParameterInterfaceSync()
{
    engine.removeActiveInterface(this);
}

const ParameterInterface& ParameterInterfaceSync::parameterSource() const
{
    return engine;
}

ParameterValue ParameterInterfaceSync::getParameterValue(ParameterIndex index)
{
    return engine.getParameterValue(index);
}

void ParameterInterfaceSync::setParameterValue(ParameterIndex index, ParameterValue value,
                                               MillisecondTime time)
{
    // scheduleEvent checks again, for events that arrive there directly.
    if (std::isnan(value))
        return;
    ParameterEvent event;
    event.index = index;
    event.time = time;
    event.value = value;
    // Marking this interface as the source lets notifyParameterValueChanged recognise the echo.
    event.source = this;
    scheduleEvent(event);
}

void ParameterInterfaceSync::scheduleEvent(EventVariant event)
{
    if (const auto* parameter = std::get_if<ParameterEvent>(&event);
        parameter != nullptr && std::isnan(parameter->value))
        return;
    // A past time is raised to now: time 90 with now 100 becomes 100.
    const MillisecondTime now = engine.getCurrentTime();
    if (getEventTime(event) < now)
        setEventTime(event, now);
    // A GetPreset request is answered by the engine at once instead of being scheduled.
    if (const auto* preset = std::get_if<PresetEvent>(&event);
        preset != nullptr && preset->type == PresetEvent::GetPreset)
    {
        engine.handlePresetEvent(*preset);
        return;
    }
    engine.scheduleEvent(std::move(event));
}

void ParameterInterfaceSync::refreshParameterCountAndValues()
{
    const Index count = engine.getNumParameters();
    // New slots are zero-filled, and the loop then overwrites every slot from the patcher.
    values.resize(count, 0.0);
    for (Index i = 0; i < count; ++i)
        values[i] = engine.getParameterValue(i);
}

void ParameterInterfaceSync::notifyParameterValueChanged(ParameterEvent cause, ParameterIndex index,
                                                         ParameterValue value)
{
    // A change this interface made and whose value it already holds is its own echo.
    const bool ownEcho = cause.source == this && cause.index == index && !std::isnan(cause.time) &&
                         sameValue(cause.value, value) && cause.target == nullptr &&
                         index < values.size() && sameValue(values[index], value);
    if (ownEcho)
        return;

    ParameterEvent report;
    report.index = index;
    report.time = cause.time;
    report.value = value;
    // A cause without a source is reported as coming from this interface.
    report.source = cause.source != nullptr ? cause.source : this;
    pushOutgoingEvent(report);
}

void ParameterInterfaceSync::pushOutgoingEvent(EventVariant event)
{
    if (handler == nullptr)
        return;
    // Only in-range parameter events update values; every event still reaches the handler.
    if (const auto* parameter = std::get_if<ParameterEvent>(&event);
        parameter != nullptr && parameter->index < values.size())
        values[parameter->index] = parameter->value;
    deliverToHandler(*handler, event);
}

} // namespace PatchEngine
