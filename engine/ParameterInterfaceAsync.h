#pragma once

// The handle of a queued parameter interface given to the caller. The engine shares the
// implementation, which outlives the handle until the audio thread has let go of it.

#include "engine/ParameterInterfaceAsyncImpl.h"

#include <memory>

namespace PatchEngine
{

class ParameterInterfaceAsync
    : public ForwardedParameterQueries<ParameterInterfaceAsync, ParameterEventInterface>
{
public:
    explicit ParameterInterfaceAsync(std::shared_ptr<ParameterEventInterfaceImpl> impl);
    // Announces the deletion to the audio thread unless the engine already let go.
    ~ParameterInterfaceAsync() override;
    ParameterInterfaceAsync(const ParameterInterfaceAsync&) = delete;
    ParameterInterfaceAsync& operator=(const ParameterInterfaceAsync&) = delete;

    ParameterValue getParameterValue(ParameterIndex index) override
    {
        return impl->getParameterValue(index);
    }
    void setParameterValue(ParameterIndex index, ParameterValue value,
                           MillisecondTime time) override
    {
        impl->setParameterValue(index, value, time);
    }
    const ParameterInterface& parameterSource() const { return *impl; }

    void scheduleEvent(EventVariant event) override { impl->scheduleEvent(std::move(event)); }
    void drainEvents() override { impl->drainEvents(); }

    ParameterEventInterfaceImpl* getImpl() const { return impl; }

private:
    ParameterEventInterfaceImpl* impl;
    std::shared_ptr<ParameterEventInterfaceImpl> share;
};

} // namespace PatchEngine
