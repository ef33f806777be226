/*
 * Scheduling also dispatches the engine's events up to the event's time at once, unless a dispatch
 * pass is already running.
 */
#include "engine/ParameterInterfaceTrigger.h"

#include "engine/EngineCore.h"

namespace PatchEngine
{

void ParameterInterfaceTrigger::scheduleEvent(EventVariant event)
{
    const MillisecondTime now = engine.getCurrentTime();
    MillisecondTime time = getEventTime(event);
    if (time < now)
        time = now;
    ParameterInterfaceSync::scheduleEvent(std::move(event));
    // Inside a dispatch pass the event already joins the running pass.
    if (engine.isDispatching())
        return;
    engine.beginProcessDataRefs();
    // Runs to the raised time, so a past event is still reached.
    engine.processEventsUntil(time);
    engine.endProcessDataRefs();
}

void ParameterInterfaceTrigger::setScheduleCallback(ScheduleCallback callback)
{
    engine.setScheduleCallback(std::move(callback));
}

} // namespace PatchEngine
