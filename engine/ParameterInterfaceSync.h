#pragma once

#include "engine/ForwardedParameterQueries.h"

// A parameter interface without queues: changes go straight into the engine's event
// list and reports reach the handler at once. Use it on the audio thread or while no
// block renders.

#include "engine/ParameterEventInterfaceImpl.h"

#include <vector>

namespace PatchEngine
{

class EngineCore;
class EventHandler;

class ParameterInterfaceSync
    : public ForwardedParameterQueries<ParameterInterfaceSync, ParameterEventInterfaceImpl>
{
public:
    ParameterInterfaceSync(EngineCore& engine, EventHandler* handler);
    // Leaves the engine's active interfaces at once.
    ~ParameterInterfaceSync() override;
    ParameterInterfaceSync(const ParameterInterfaceSync&) = delete;
    ParameterInterfaceSync& operator=(const ParameterInterfaceSync&) = delete;

    // The patcher's current value.
    ParameterValue getParameterValue(ParameterIndex index) override;
    // Not constrained here: the patcher clamps when the event reaches it. NaN is ignored.
    void setParameterValue(ParameterIndex index, ParameterValue value,
                           MillisecondTime time) override;
    const ParameterInterface& parameterSource() const;

    // A parameter event carrying NaN is dropped.
    void scheduleEvent(EventVariant event) override;
    void drainEvents() override {}

    void refreshParameterCountAndValues() override;
    void notifyParameterValueChanged(ParameterEvent cause, ParameterIndex index,
                                     ParameterValue value) override;
    void drainIncomingQueueToEventList(EventList<EventVariant>&, MillisecondTime) override {}
    void pushDirtyParameters(MillisecondTime) override {}
    void pushOutgoingEvent(EventVariant event) override;
    void notifyOutgoingEvents() override {}
    bool isActive() override { return true; }
    void deactivate() override {}
    void notifyParameterInterfaceDeleted() override {}

protected:
    EngineCore& engine;
    EventHandler* handler;
    // The values last reported to the handler, used only to recognise echoes.
    std::vector<ParameterValue> values;
};

} // namespace PatchEngine
