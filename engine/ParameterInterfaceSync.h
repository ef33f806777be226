#pragma once

// A parameter interface without queues: changes go straight into the engine's event
// list and reports reach the handler at once. Use it on the audio thread or while no
// block renders.

#include "engine/ParameterEventInterfaceImpl.h"

#include <vector>

namespace PatchEngine
{

class EngineCore;
class EventHandler;

class ParameterInterfaceSync : public ParameterEventInterfaceImpl
{
public:
    ParameterInterfaceSync(EngineCore& engine, EventHandler* handler);
    // Leaves the engine's active interfaces at once.
    ~ParameterInterfaceSync() override;
    ParameterInterfaceSync(const ParameterInterfaceSync&) = delete;
    ParameterInterfaceSync& operator=(const ParameterInterfaceSync&) = delete;

    Index getNumParameters() const override;
    const char* getParameterName(ParameterIndex index) const override;
    const char* getParameterId(ParameterIndex index) const override;
    void getParameterInfo(ParameterIndex index, ParameterInfo* info) const override;
    // The patcher's current value.
    ParameterValue getParameterValue(ParameterIndex index) override;
    // Not constrained here: the patcher clamps when the event reaches it. NaN is ignored.
    void setParameterValue(ParameterIndex index, ParameterValue value,
                           MillisecondTime time) override;
    ParameterValue convertToNormalizedParameterValue(ParameterIndex index,
                                                     ParameterValue value) const override;
    ParameterValue
    convertFromNormalizedParameterValue(ParameterIndex index,
                                        ParameterValue normalizedValue) const override;
    ParameterValue constrainParameterValue(ParameterIndex index,
                                           ParameterValue value) const override;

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
