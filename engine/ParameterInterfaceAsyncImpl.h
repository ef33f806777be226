#pragma once

#include "engine/ForwardedParameterQueries.h"

// The queued parameter interfaces: callers on any thread set values into a queue that the
// audio thread drains before each block, and read them back from shadow values that the
// audio thread keeps in step with what the patch reports.

#include "engine/EventQueue.h"
#include "engine/ParameterEventInterfaceImpl.h"

#include <atomic>
#include <memory>
#include <vector>

namespace PatchEngine
{

class Engine;
class EventHandler;

// The shadow of the single-producer kind: one caller thread and the audio thread touch it,
// each with plain loads and stores (relaxed atomics, so neither can see a torn value).
class ShadowValue
{
public:
    ShadowValue(ParameterValue initial = 0) : value(initial) {}
    ShadowValue(const ShadowValue& other) : value(other.load()) {}
    ShadowValue& operator=(const ShadowValue& other)
    {
        store(other.load());
        return *this;
    }

    ParameterValue load() const { return value.load(std::memory_order_relaxed); }
    void store(ParameterValue v) { value.store(v, std::memory_order_relaxed); }

private:
    std::atomic<ParameterValue> value;
};

// The shadow of the multi-producer kind: any number of caller threads and the audio
// thread exchange it at once.
class AtomicShadowValue
{
public:
    AtomicShadowValue(ParameterValue initial = 0) : value(initial) {}
    AtomicShadowValue(const AtomicShadowValue& other) : value(other.load()) {}
    AtomicShadowValue& operator=(const AtomicShadowValue& other)
    {
        store(other.load());
        return *this;
    }

    ParameterValue load() const { return value.load(); }
    void store(ParameterValue v) { value.exchange(v); }

private:
    std::atomic<ParameterValue> value;
};

template <typename Shadow>
class ParameterInterfaceAsyncImpl
    : public ForwardedParameterQueries<ParameterInterfaceAsyncImpl<Shadow>,
                                       ParameterEventInterfaceImpl>
{
public:
    using Queue = EventQueueBase<EventVariant>;

    // Reports of the patch reach the caller at most once per this many ms of engine time.
    static constexpr MillisecondTime defaultPushInterval = 15.0;

    // Starts active with the patcher's current values and announces itself to the audio
    // thread, which adds it to the active interfaces at its next block.
    ParameterInterfaceAsyncImpl(Engine& engine, std::unique_ptr<Queue> incoming,
                                std::unique_ptr<Queue> outgoing, EventHandler* handler);
    // The same with the queues of this kind: single-producer queues for ShadowValue,
    // multi-producer queues for AtomicShadowValue.
    ParameterInterfaceAsyncImpl(Engine& engine, EventHandler* handler);
    ~ParameterInterfaceAsyncImpl() override = default;
    ParameterInterfaceAsyncImpl(const ParameterInterfaceAsyncImpl&) = delete;
    ParameterInterfaceAsyncImpl& operator=(const ParameterInterfaceAsyncImpl&) = delete;

    // The shadow value; 0 beyond the parameter count.
    ParameterValue getParameterValue(ParameterIndex index) override;
    // Constrains, stores the shadow at once and queues the change. NaN is ignored.
    void setParameterValue(ParameterIndex index, ParameterValue value,
                           MillisecondTime time) override;
    const ParameterInterface& parameterSource() const;

    void scheduleEvent(EventVariant event) override;
    // Delivers the queued outgoing events to the handler; on the handler's thread.
    void drainEvents() override;

    void refreshParameterCountAndValues() override;
    void notifyParameterValueChanged(ParameterEvent cause, ParameterIndex index,
                                     ParameterValue value) override;
    void drainIncomingQueueToEventList(EventList<EventVariant>& list,
                                       MillisecondTime time) override;
    void pushDirtyParameters(MillisecondTime time) override;
    void pushOutgoingEvent(EventVariant event) override;
    void notifyOutgoingEvents() override;
    bool isActive() override { return active.load(); }
    void deactivate() override { active.store(false); }
    void notifyParameterInterfaceDeleted() override;

    EventHandler* getHandler() const { return handler; }

private:
    void storeShadow(ParameterIndex index, ParameterValue value);
    void deliverParameterEvent(const ParameterEvent& event);

    bool outgoingPending = false;
    Engine& engine;
    std::unique_ptr<Queue> incoming;
    std::unique_ptr<Queue> outgoing;
    EventHandler* handler;
    std::atomic<bool> active{true};
    std::vector<Shadow> shadow;
    // The latest unreported change per parameter; a slot is clean when its index is invalid.
    std::vector<ParameterEvent> dirty;
    MillisecondTime pushInterval = defaultPushInterval;
    MillisecondTime lastPushTime = -1.0;
    const ParameterInterface* lastDrainSource = this;
    ParameterIndex lastDrainIndex = INVALID_INDEX;
};

extern template class ParameterInterfaceAsyncImpl<ShadowValue>;
extern template class ParameterInterfaceAsyncImpl<AtomicShadowValue>;

} // namespace PatchEngine
