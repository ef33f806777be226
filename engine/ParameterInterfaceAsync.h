#pragma once

// The handle of a queued parameter interface given to the caller. The engine shares the
// implementation, which outlives the handle until the audio thread has let go of it.

#include "engine/ParameterInterfaceAsyncImpl.h"

#include <memory>

namespace PatchEngine
{

class ParameterInterfaceAsync : public ParameterEventInterface
{
public:
    explicit ParameterInterfaceAsync(std::shared_ptr<ParameterEventInterfaceImpl> impl);
    // Announces the deletion to the audio thread unless the engine already let go.
    ~ParameterInterfaceAsync() override;
    ParameterInterfaceAsync(const ParameterInterfaceAsync&) = delete;
    ParameterInterfaceAsync& operator=(const ParameterInterfaceAsync&) = delete;

    Index getNumParameters() const override { return impl->getNumParameters(); }
    const char* getParameterName(ParameterIndex index) const override
    {
        return impl->getParameterName(index);
    }
    const char* getParameterId(ParameterIndex index) const override
    {
        return impl->getParameterId(index);
    }
    void getParameterInfo(ParameterIndex index, ParameterInfo* info) const override
    {
        impl->getParameterInfo(index, info);
    }
    ParameterValue getParameterValue(ParameterIndex index) override
    {
        return impl->getParameterValue(index);
    }
    void setParameterValue(ParameterIndex index, ParameterValue value,
                           MillisecondTime time) override
    {
        impl->setParameterValue(index, value, time);
    }
    ParameterValue convertToNormalizedParameterValue(ParameterIndex index,
                                                     ParameterValue value) const override
    {
        return impl->convertToNormalizedParameterValue(index, value);
    }
    ParameterValue
    convertFromNormalizedParameterValue(ParameterIndex index,
                                        ParameterValue normalizedValue) const override
    {
        return impl->convertFromNormalizedParameterValue(index, normalizedValue);
    }
    ParameterValue constrainParameterValue(ParameterIndex index,
                                           ParameterValue value) const override
    {
        return impl->constrainParameterValue(index, value);
    }

    void scheduleEvent(EventVariant event) override { impl->scheduleEvent(std::move(event)); }
    void drainEvents() override { impl->drainEvents(); }

    ParameterEventInterfaceImpl* getImpl() const { return impl; }

private:
    ParameterEventInterfaceImpl* impl;
    std::shared_ptr<ParameterEventInterfaceImpl> share;
};

} // namespace PatchEngine
