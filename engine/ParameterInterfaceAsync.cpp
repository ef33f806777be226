/*
 * Gives callers an asynchronous view of the engine's parameters. A set value is constrained,
 * mirrored at once into a shadow array for immediate reads, and queued as incoming. Before each
 * block the engine drains incoming into its event list, and after the block it collects changes
 * into one dirty slot per parameter. Those slots go out at most once per pushInterval onto the
 * outgoing queue, and drainEvents then delivers them to the handler. The shadow type decides the
 * queue kind: AtomicShadowValue gets multi-producer queues and any other type gets single-producer
 * ones.
 */
#include "engine/ParameterInterfaceAsync.h"

#include "engine/Engine.h"
#include "engine/EventHandler.h"

#include <cmath>
#include <type_traits>

namespace PatchEngine
{

namespace
{
template <typename Shadow>
std::unique_ptr<EventQueueBase<EventVariant>> makeQueue()
{
    if constexpr (std::is_same_v<Shadow, AtomicShadowValue>)
        return std::make_unique<MultiProducerEventQueue<EventVariant>>();
    else
        return std::make_unique<SingleProducerEventQueue<EventVariant>>();
}
} // namespace

template <typename Shadow>
ParameterInterfaceAsyncImpl<Shadow>::ParameterInterfaceAsyncImpl(Engine& engine,
                                                                 std::unique_ptr<Queue> incoming,
                                                                 std::unique_ptr<Queue> outgoing,
                                                                 EventHandler* handler)
    : engine(engine), incoming(std::move(incoming)), outgoing(std::move(outgoing)), handler(handler)
{
    // Shadow and dirty slots are sized and filled before the engine is told about this interface.
    refreshParameterCountAndValues();
    ServiceNotification created;
    created.type = ServiceNotification::InterfaceCreated;
    created.parameterInterface = this;
    engine.sendServiceNotification(created);
}

template <typename Shadow>
ParameterInterfaceAsyncImpl<Shadow>::ParameterInterfaceAsyncImpl(Engine& engine,
                                                                 EventHandler* handler)
    : ParameterInterfaceAsyncImpl(engine, makeQueue<Shadow>(), makeQueue<Shadow>(), handler)
{
}

template <typename Shadow>
const ParameterInterface& ParameterInterfaceAsyncImpl<Shadow>::parameterSource() const
{
    return engine;
}

template <typename Shadow>
ParameterValue ParameterInterfaceAsyncImpl<Shadow>::getParameterValue(ParameterIndex index)
{
    // An index past the shadow, for example after the patcher lost parameters, reads as 0.0.
    return index < shadow.size() ? shadow[index].load() : 0.0;
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::setParameterValue(ParameterIndex index,
                                                            ParameterValue value,
                                                            MillisecondTime time)
{
    // A NaN would poison the patch's smoothing and filters for good; drop it here.
    if (std::isnan(value))
        return;
    // Constraining can itself produce NaN, hence the second check.
    const ParameterValue constrained = this->constrainParameterValue(index, value);
    if (std::isnan(constrained))
        return;
    storeShadow(index, constrained);

    ParameterEvent event;
    event.index = index;
    event.time = time;
    event.value = constrained;
    // Marking ourselves as the source lets deliverParameterEvent recognize this change when it
    // comes back.
    event.source = this;
    incoming->enqueue(event);
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::scheduleEvent(EventVariant event)
{
    // Only parameter events get the NaN check and the shadow update, and unlike setParameterValue
    // they are not constrained; other events are queued as they are.
    if (const auto* parameter = std::get_if<ParameterEvent>(&event))
    {
        if (std::isnan(parameter->value))
            return;
        storeShadow(parameter->index, parameter->value);
    }
    incoming->enqueue(event);
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::drainEvents()
{
    EventVariant event;
    while (outgoing->dequeue(event))
    {
        if (const auto* parameter = std::get_if<ParameterEvent>(&event))
            deliverParameterEvent(*parameter);
        else if (handler != nullptr)
            deliverToHandler(*handler, event);
    }
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::deliverParameterEvent(const ParameterEvent& event)
{
    bool report = true;
    if (event.source == this)
    {
        // Our own change coming back: report it only if it is news to the caller, and never
        // twice in a row for the same parameter.
        const bool differs = event.index >= shadow.size() || std::isnan(event.value) ||
                             event.value != shadow[event.index].load();
        const bool repeated = lastDrainSource == this && lastDrainIndex == event.index;
        report = differs && !repeated;
    }
    if (report)
    {
        storeShadow(event.index, event.value);
        if (handler != nullptr)
            handler->onParameterEvent(event);
    }
    // Updated for every event, reported or not, so repeated looks only at the immediately
    // preceding event.
    lastDrainSource = event.source;
    lastDrainIndex = event.index;
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::refreshParameterCountAndValues()
{
    const Index count = engine.getNumParameters();
    shadow.resize(count);
    ParameterEvent clean;
    clean.index = INVALID_INDEX;
    dirty.assign(count, clean);
    for (Index i = 0; i < count; ++i)
        shadow[i].store(engine.getParameterValue(i));
    // A negative time means nothing has been pushed yet, so the next pushDirtyParameters sends at
    // once.
    lastPushTime = -1.0;
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::notifyParameterValueChanged(ParameterEvent cause,
                                                                      ParameterIndex index,
                                                                      ParameterValue value)
{
    if (index >= dirty.size())
        return;
    // Each parameter has one slot, so changes within one push interval collapse to the latest: 0.2
    // at 10 ms then 0.4 at 12 ms leaves a single event of 0.4 at 12 ms.
    ParameterEvent& slot = dirty[index];
    slot.index = index;
    slot.time = cause.time;
    slot.value = value;
    slot.source = cause.source;
    slot.target = nullptr;
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::drainIncomingQueueToEventList(
    EventList<EventVariant>& list, MillisecondTime time)
{
    EventVariant event;
    while (incoming->dequeue(event))
    {
        // A time in the past, or no time at all (NaN, infinities), means now: a NaN would
        // sort behind every event and stop the scan for due events there.
        const MillisecondTime t = getEventTime(event);
        // For example, with the block at 100 ms, an event at 95 ms or at NaN moves to 100 ms,
        // while one at 120 ms keeps its time.
        if (!std::isfinite(t) || t < time)
            setEventTime(event, time);
        list.addEvent(std::move(event));
    }
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::pushDirtyParameters(MillisecondTime time)
{
    // With the last push at 100 ms, any call before 100 plus pushInterval returns without sending,
    // and the dirty slots keep their values for the next push.
    if (lastPushTime >= 0 && time < lastPushTime + pushInterval)
        return;
    for (ParameterEvent& slot : dirty)
    {
        if (slot.index == INVALID_INDEX)
            continue;
        pushOutgoingEvent(slot);
        // Resetting the slot keeps an unchanged parameter from being sent again at the next
        // interval.
        slot.index = INVALID_INDEX;
    }
    lastPushTime = time;
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::pushOutgoingEvent(EventVariant event)
{
    if (handler != nullptr)
    {
        outgoing->enqueue(event);
        outgoingPending = true;
        return;
    }
    // Without a handler nobody drains the outgoing queue: keep only the values.
    if (const auto* parameter = std::get_if<ParameterEvent>(&event))
        storeShadow(parameter->index, parameter->value);
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::notifyOutgoingEvents()
{
    // One eventsAvailable per batch, however many events were queued; the flag is cleared even
    // when there is no handler.
    if (outgoingPending && handler != nullptr)
        handler->eventsAvailable();
    outgoingPending = false;
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::notifyParameterInterfaceDeleted()
{
    ServiceNotification deleted;
    deleted.type = ServiceNotification::InterfaceDeleted;
    deleted.parameterInterface = this;
    engine.sendServiceNotification(deleted);
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::storeShadow(ParameterIndex index, ParameterValue value)
{
    if (index < shadow.size())
        shadow[index].store(value);
}

// The member definitions live in this file, so both shadow kinds must be instantiated here for
// other files to use them.
template class ParameterInterfaceAsyncImpl<ShadowValue>;
template class ParameterInterfaceAsyncImpl<AtomicShadowValue>;

ParameterInterfaceAsync::ParameterInterfaceAsync(std::shared_ptr<ParameterEventInterfaceImpl> impl)
    : impl(impl.get()), share(std::move(impl))
{
}

ParameterInterfaceAsync::~ParameterInterfaceAsync()
{
    // Only an interface that is still active announces its deletion to the engine.
    if (impl->isActive())
        impl->notifyParameterInterfaceDeleted();
}

} // namespace PatchEngine
