#pragma once

// What the engine calls on a live parameter interface: before each block it drains the
// interface's incoming events, after each block it hands over what the block reported.

#include "engine/EventList.h"
#include "engine/EventVariant.h"
#include "engine/PatcherInterface.h"

namespace PatchEngine
{

class ParameterEventInterfaceImpl : public ParameterEventInterface
{
public:
    // Resizes the per-parameter state to the hosted patcher and re-reads its values.
    virtual void refreshParameterCountAndValues() = 0;
    virtual void notifyParameterValueChanged(ParameterEvent cause, ParameterIndex index,
                                             ParameterValue value) = 0;
    virtual void drainIncomingQueueToEventList(EventList<EventVariant>& list,
                                               MillisecondTime time) = 0;
    virtual void pushDirtyParameters(MillisecondTime time) = 0;
    virtual void pushOutgoingEvent(EventVariant event) = 0;
    virtual void notifyOutgoingEvents() = 0;
    virtual bool isActive() = 0;
    virtual void deactivate() = 0;
    virtual void notifyParameterInterfaceDeleted() = 0;
};

} // namespace PatchEngine
