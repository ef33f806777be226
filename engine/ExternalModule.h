#pragma once

// External modules: objects whose code lives in a separately built library. The registry
// of dynamic symbols offers the loader factory by name; the loader opens a module library
// through the platform's dynamic loader and forwards an object's operations to it.

#include "engine/PatcherInterface.h"
#include "engine/Types.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace PatchEngine
{

using GenericFunction = void (*)();

struct DynamicSymbol
{
    static constexpr std::size_t maxNameLength = 256;
    char name[maxNameLength] = {};
    GenericFunction function = nullptr;
};

// Process-wide table of functions offered by name. Safe from any thread.
class DynamicSymbolRegistry
{
public:
    // The process-wide registry, holding "ExternalLoaderFactory" from the start.
    static DynamicSymbolRegistry& get();

    // A name longer than the record holds is cut to fit. A second entry of a name that is
    // already present replaces nothing: the first stays.
    void add(const char* name, GenericFunction function);
    GenericFunction lookup(const char* name) const;

private:
    mutable std::mutex mutex;
    std::vector<DynamicSymbol> symbols;
};

// An object of an external module as the engine sees it.
class ExternalBase : public ProcessInterface, public EngineLink, public EventTarget
{
public:
    virtual ~ExternalBase() = default;
};

// The functions a module library provides, looked up once per library.
struct ExternalModule
{
    using FunctionGetter = GenericFunction (*)(const char* name);
    using HostFunctionGetter = FunctionGetter;
    using Initialize = FunctionGetter (*)(HostFunctionGetter host);
    using GetInterfaceVersion = void (*)(int* major, int* minor);

    using Create = void* (*)(void* hostContext);
    using Delete = void (*)(void* instance);
    using Void = void (*)(void* instance);
    using Count = Index (*)(void* instance);
    using Text = const char* (*)(void* instance, ParameterIndex index);
    using Info = void (*)(void* instance, ParameterIndex index, ParameterInfo* info);
    using GetValue = ParameterValue (*)(void* instance, ParameterIndex index);
    using SetValue = void (*)(void* instance, ParameterIndex index, ParameterValue value,
                              MillisecondTime time);
    using Convert = ParameterValue (*)(void* instance, ParameterIndex index, ParameterValue value);
    using Prepare = void (*)(void* instance, double sampleRate, Index maxBlockSize, bool force);
    using Process = void (*)(void* instance, ConstSampleArray inputs, Index numInputs,
                             SampleArray outputs, Index numOutputs, Index sampleFrames);
    using MidiIn = void (*)(void* instance, MillisecondTime time, int port, ConstByteArray data,
                            Index length);
    using ClockIn = void (*)(void* instance, MillisecondTime time, ClockId clockId, bool hasValue,
                             ParameterValue value);

    ~ExternalModule();

    void* library = nullptr;
    Create createExternal = nullptr;
    Delete deleteExternal = nullptr;
    Void initialize = nullptr;
    Count getNumMidiInputPorts = nullptr;
    Count getNumMidiOutputPorts = nullptr;
    Count getNumParameters = nullptr;
    Text getParameterName = nullptr;
    Text getParameterId = nullptr;
    Info getParameterInfo = nullptr;
    GetValue getParameterValue = nullptr;
    SetValue setParameterValue = nullptr;
    Convert convertToNormalizedParameterValue = nullptr;
    Convert convertFromNormalizedParameterValue = nullptr;
    Convert constrainParameterValue = nullptr;
    Prepare prepareToProcess = nullptr;
    Process process = nullptr;
    Count getNumInputChannels = nullptr;
    Count getNumOutputChannels = nullptr;
    MidiIn processMidiEvent = nullptr;
    ClockIn processClockEvent = nullptr;

    // Loads the library at `path` once per process; null when it cannot be opened, lacks
    // "ext_initialize", "createExternal" or "deleteExternal", or speaks another major
    // interface version than 1.
    static std::shared_ptr<ExternalModule> load(const std::string& path);
    // The modules loaded so far, by path.
    static std::size_t loadedCount();
};

// Forwards every operation of one object to its module. Operations the module does not
// provide answer 0 or do nothing.
class ExternalLoader : public ExternalBase
{
public:
    explicit ExternalLoader(std::shared_ptr<ExternalModule> module);
    ~ExternalLoader() override;
    ExternalLoader(const ExternalLoader&) = delete;
    ExternalLoader& operator=(const ExternalLoader&) = delete;

    Index getNumParameters() const override;
    const char* getParameterName(ParameterIndex index) const override;
    const char* getParameterId(ParameterIndex index) const override;
    void getParameterInfo(ParameterIndex index, ParameterInfo* info) const override;
    ParameterValue getParameterValue(ParameterIndex index) override;
    void setParameterValue(ParameterIndex index, ParameterValue value,
                           MillisecondTime time) override;
    ParameterValue convertToNormalizedParameterValue(ParameterIndex index,
                                                     ParameterValue value) const override;
    ParameterValue
    convertFromNormalizedParameterValue(ParameterIndex index,
                                        ParameterValue normalizedValue) const override;
    ParameterValue constrainParameterValue(ParameterIndex index,
                                           ParameterValue value) const override;

    void initialize() override;
    Index getNumMidiInputPorts() const override;
    Index getNumMidiOutputPorts() const override;
    Index getNumInputChannels() const override;
    Index getNumOutputChannels() const override;

    void prepareToProcess(double sampleRate, Index maxBlockSize, bool force = false) override;
    void process(ConstSampleArray inputs, Index numInputs, SampleArray outputs, Index numOutputs,
                 Index sampleFrames) override;

    void processMidiEvent(MillisecondTime time, int port, ConstByteArray data,
                          Index length) override;
    void processClockEvent(MillisecondTime time, ClockId clockId, bool hasValue,
                           ParameterValue value) override;

private:
    std::shared_ptr<ExternalModule> module;
    void* instance = nullptr;
};

// The functions offered to a module, by name: "getInterfaceVersion" (1, 0), the clock,
// MIDI, time and outlet operations (their first argument is the host context a module
// received in createExternal) and "log". Null for any other name.
GenericFunction hostFunctionGetter(const char* name);

// Creates the object of the module library found at
// `bundlePath` + "/Contents/MacOS/" + `moduleName`; null when it cannot be loaded.
ExternalBase* ExternalLoaderFactory(const char* bundlePath, const char* moduleName);

} // namespace PatchEngine
