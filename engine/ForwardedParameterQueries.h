#pragma once

#include "engine/PatcherInterface.h"

namespace PatchEngine
{

// The parameter queries of an interface that another one answers: the list's size, the names,
// the descriptions and the conversions. The engine asks its patcher, the parameter interfaces and
// the core object ask the engine, a handle asks what it hands on to. Derived supplies
// `const ParameterInterface& parameterSource() const`; everything that reads or changes a value
// stays its own.
template <typename Derived, typename Base>
class ForwardedParameterQueries : public Base
{
public:
    Index getNumParameters() const override { return source().getNumParameters(); }
    const char* getParameterName(ParameterIndex index) const override
    {
        return source().getParameterName(index);
    }
    const char* getParameterId(ParameterIndex index) const override
    {
        return source().getParameterId(index);
    }
    void getParameterInfo(ParameterIndex index, ParameterInfo* info) const override
    {
        source().getParameterInfo(index, info);
    }
    ParameterValue convertToNormalizedParameterValue(ParameterIndex index,
                                                     ParameterValue value) const override
    {
        return source().convertToNormalizedParameterValue(index, value);
    }
    ParameterValue
    convertFromNormalizedParameterValue(ParameterIndex index,
                                        ParameterValue normalizedValue) const override
    {
        return source().convertFromNormalizedParameterValue(index, normalizedValue);
    }
    ParameterValue constrainParameterValue(ParameterIndex index,
                                           ParameterValue value) const override
    {
        return source().constrainParameterValue(index, value);
    }

private:
    const ParameterInterface& source() const
    {
        return static_cast<const Derived&>(*this).parameterSource();
    }
};

} // namespace PatchEngine
