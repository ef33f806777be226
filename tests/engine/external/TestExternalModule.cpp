// A module library for the loader tests: one parameter "gain" that scales its input, and
// a clock it schedules through the host when initialised. Built twice: once speaking
// interface version 1 and once (TEST_MODULE_MAJOR 2) a version the host must refuse.

#include "engine/Types.h"

#include <cstring>

#ifndef TEST_MODULE_MAJOR
#define TEST_MODULE_MAJOR 1
#endif

namespace
{

using namespace PatchEngine;
using GenericFunction = void (*)();
using FunctionGetter = GenericFunction (*)(const char*);

// Set by ext_initialize. The initialize function calls through it, so the host must call
// ext_initialize before initialize.
FunctionGetter host = nullptr;

struct Instance
{
    // The host's opaque handle, passed back to it when scheduling the clock.
    void* context;
    double gain = 1;
    // Stays -1 until processClockEvent runs.
    double lastClock = -1;
};

// The caller must cast the result back to the function's exact signature before calling it.
template <typename F>
GenericFunction generic(F f)
{
    return reinterpret_cast<GenericFunction>(f);
}

void getInterfaceVersion(int* major, int* minor)
{
    *major = TEST_MODULE_MAJOR;
    *minor = 3;
}

void* createExternal(void* context)
{
    return new Instance{context};
}

void deleteExternal(void* instance)
{
    delete static_cast<Instance*>(instance);
}

void initialize(void* instance)
{
    // The host function is looked up by name on each call, then clock 7 is scheduled on this
    // instance's context with time 5.0.
    auto schedule =
        reinterpret_cast<void (*)(void*, ClockId, MillisecondTime)>(host("scheduleClockEvent"));
    schedule(static_cast<Instance*>(instance)->context, 7, 5.0);
}

Index getNumParameters(void*)
{
    return 1;
}

const char* getParameterId(void*, ParameterIndex index)
{
    return index == 0 ? "gain" : "";
}

// Index 1 reads back the identifier of the last clock that fired.
ParameterValue getParameterValue(void* instance, ParameterIndex index)
{
    auto* self = static_cast<Instance*>(instance);
    // Every index other than 0 reads lastClock, not only index 1.
    return index == 0 ? self->gain : self->lastClock;
}

void setParameterValue(void* instance, ParameterIndex index, ParameterValue value, MillisecondTime)
{
    // Writes to any other index are dropped.
    if (index == 0)
        static_cast<Instance*>(instance)->gain = value;
}

void process(void* instance, ConstSampleArray inputs, Index numInputs, SampleArray outputs,
             Index numOutputs, Index frames)
{
    const double gain = static_cast<Instance*>(instance)->gain;
    // Only the first min(numInputs, numOutputs) channels are written. In-place buffers work
    // because each sample is read before it is overwritten.
    for (Index c = 0; c < numOutputs && c < numInputs; ++c)
        for (Index i = 0; i < frames; ++i)
            outputs[c][i] = inputs[c][i] * gain;
}

void processClockEvent(void* instance, MillisecondTime, ClockId clockId, bool, ParameterValue)
{
    // After initialize's clock fires, parameter 1 reads 7.0.
    static_cast<Instance*>(instance)->lastClock = double(clockId);
}

GenericFunction moduleFunction(const char* name)
{
    const struct
    {
        const char* name;
        GenericFunction function;
    } table[] = {
        {"getInterfaceVersion", generic(&getInterfaceVersion)},
        {"createExternal", generic(&createExternal)},
        {"deleteExternal", generic(&deleteExternal)},
        {"initialize", generic(&initialize)},
        {"getNumParameters", generic(&getNumParameters)},
        {"getParameterId", generic(&getParameterId)},
        {"getParameterValue", generic(&getParameterValue)},
        {"setParameterValue", generic(&setParameterValue)},
        {"process", generic(&process)},
        {"processClockEvent", generic(&processClockEvent)},
    };
    // A linear name search; an unknown name yields nullptr.
    for (const auto& entry : table)
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    return nullptr;
}

} // namespace

// Exported with C linkage and default visibility so the loader can find it by name.
extern "C" __attribute__((visibility("default"))) FunctionGetter
ext_initialize(FunctionGetter hostFunctions)
{
    host = hostFunctions;
    return &moduleFunction;
}
