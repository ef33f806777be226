#pragma once

// Delivers one event to a patcher. Events aimed at a specific receiver go
// there; the rest go to the hosted patcher. Times earlier than the floor (the
// start of the block being dispatched) are raised to it.

#include "engine/EventVariant.h"
#include "engine/PatcherInterface.h"

namespace PatchEngine
{

class EventSender
{
public:
    virtual ~EventSender() = default;
    virtual void sendEvent(const EventVariant& event) const = 0;
    virtual MillisecondTime correctTime(MillisecondTime time) const = 0;
};

class PatcherEventSender : public EventSender
{
public:
    PatcherEventSender(EventTarget* eventTarget, PatcherEventTarget* patcherTarget,
                       MillisecondTime floorTime)
        : _eventTarget(eventTarget), _patcherTarget(patcherTarget), _floorTime(floorTime)
    {
    }

    void sendEvent(const EventVariant& event) const override;

    MillisecondTime correctTime(MillisecondTime time) const override
    {
        return time < _floorTime ? _floorTime : time;
    }

private:
    EventTarget* _eventTarget;
    PatcherEventTarget* _patcherTarget;
    MillisecondTime _floorTime;
};

} // namespace PatchEngine
