#pragma once

// The parameter half of the interfaces for patchers and test doubles that have no parameters:
// counts and lookups answer nothing, conversions pass values through.

#include "engine/Types.h"

namespace PatchEngine
{

template <class Base>
class WithoutParameters : public Base
{
public:
    using Base::Base;

    Index getNumParameters() const override { return 0; }
    const char* getParameterName(ParameterIndex) const override { return ""; }
    const char* getParameterId(ParameterIndex) const override { return ""; }
    void getParameterInfo(ParameterIndex, ParameterInfo*) const override {}
    ParameterValue getParameterValue(ParameterIndex) override { return 0; }
    void setParameterValue(ParameterIndex, ParameterValue, MillisecondTime) override {}
    ParameterValue convertToNormalizedParameterValue(ParameterIndex,
                                                     ParameterValue v) const override
    {
        return v;
    }
    ParameterValue convertFromNormalizedParameterValue(ParameterIndex,
                                                       ParameterValue v) const override
    {
        return v;
    }
    ParameterValue constrainParameterValue(ParameterIndex, ParameterValue v) const override
    {
        return v;
    }
};

} // namespace PatchEngine
