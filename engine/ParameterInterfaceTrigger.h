#pragma once

// A synchronous interface that runs the engine's dispatch up to each scheduled event at
// once, without rendering audio.

#include "engine/ParameterInterfaceSync.h"

namespace PatchEngine
{

class ParameterInterfaceTrigger : public ParameterInterfaceSync
{
public:
    using ParameterInterfaceSync::ParameterInterfaceSync;

    void scheduleEvent(EventVariant event) override;
    void setScheduleCallback(ScheduleCallback callback) override;
};

} // namespace PatchEngine
