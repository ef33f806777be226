/*
 * Loads module libraries and connects the engine to them in both directions. ExternalModule::load
 * opens a library once per path and calls its ext_initialize with hostFunctionGetter, so each side
 * gets the other's lookup function. It then checks the module's interface major version and
 * fetches the module's entry points into a shared ExternalModule, which is cached by path. Each
 * ExternalLoader creates one module-side instance, passing itself as host context, and forwards
 * engine calls to the fetched pointers. Calls from the module come back through the host functions
 * below, which turn that context back into the loader and reach its engine.
 */
#include "engine/ExternalModule.h"

#include "engine/Logger.h"
#include "engine/native/DynamicLibrary.h"

#include <cstring>

namespace PatchEngine
{

namespace
{

// Function pointers of any signature travel as GenericFunction and must be cast back to their
// exact signature before they are called; typed does that on the receiving side.
template <typename F>
GenericFunction generic(F function)
{
    return reinterpret_cast<GenericFunction>(function);
}

template <typename F>
F typed(GenericFunction function)
{
    return reinterpret_cast<F>(function);
}

// The context must be the ExternalLoader that createExternal received. A null context gives a null
// engine, and then every host function below does nothing, or returns 0 in the case of the current
// time.
EngineInterface* engineOf(void* hostContext)
{
    auto* loader = static_cast<ExternalLoader*>(hostContext);
    return loader != nullptr ? loader->getEngine() : nullptr;
}

// Host functions. A module passes back the context it received in createExternal, which
// is its loader: the loader is the target of its clocks and the sender of its outlets.
void hostGetInterfaceVersion(int* major, int* minor)
{
    // Either pointer may be null; only the ones given are written.
    if (major != nullptr)
        *major = 1;
    if (minor != nullptr)
        *minor = 0;
}

void hostScheduleClockEvent(void* context, ClockId clockId, MillisecondTime time)
{
    if (auto* engine = engineOf(context))
        engine->scheduleClockEvent(static_cast<ExternalLoader*>(context), clockId, time);
}

void hostScheduleClockEventWithValue(void* context, ClockId clockId, MillisecondTime time,
                                     ParameterValue value)
{
    if (auto* engine = engineOf(context))
        engine->scheduleClockEventWithValue(static_cast<ExternalLoader*>(context), clockId, time,
                                            value);
}

void hostFlushClockEvents(void* context, ClockId clockId, bool execute)
{
    if (auto* engine = engineOf(context))
        engine->flushClockEvents(static_cast<ExternalLoader*>(context), clockId, execute);
}

void hostFlushClockEventsWithValue(void* context, ClockId clockId, ParameterValue value,
                                   bool execute)
{
    if (auto* engine = engineOf(context))
        engine->flushClockEventsWithValue(static_cast<ExternalLoader*>(context), clockId, value,
                                          execute);
}

void hostSendMidiEvent(void* context, int port, int status, int data1, int data2,
                       MillisecondTime time)
{
    // MIDI goes straight to the engine without the loader, unlike the clock and outlet calls,
    // which name the loader as target or sender.
    if (auto* engine = engineOf(context))
        engine->sendMidiEvent(port, status, data1, data2, time);
}

void hostSendMidiEventList(void* context, int port, const double* data, Index count,
                           MillisecondTime time)
{
    // The count is forced to 0 when data is null, so listbase never gets a nonzero count with no
    // array; for example, (nullptr, 5) becomes an empty list.
    if (auto* engine = engineOf(context))
        engine->sendMidiEventList(port, listbase(data, data != nullptr ? count : 0), time);
}

MillisecondTime hostGetCurrentTime(void* context)
{
    auto* engine = engineOf(context);
    return engine != nullptr ? engine->getCurrentTime() : 0;
}

void hostSendOutlet(void* context, OutletIndex index, ParameterValue value,
                    SampleOffset sampleOffset)
{
    if (auto* engine = engineOf(context))
        engine->sendOutlet(static_cast<ExternalLoader*>(context), index, value, sampleOffset);
}

void hostLog(int level, const char* message)
{
    // The int level is cast as it comes, so a level outside 0 to 2 reaches the console with no
    // label.
    s_console.log(static_cast<LogLevel>(level), message);
}

std::mutex& loadedExternalsMutex()
{
    // A function-local static is constructed on first use, so the mutex exists before any load,
    // whatever the order of static initialization across files.
    static std::mutex mutex;
    return mutex;
}

// Every module loaded so far, by library path, so that each is loaded once.
std::map<std::string, std::shared_ptr<ExternalModule>>& s_loadedExternals()
{
    static std::map<std::string, std::shared_ptr<ExternalModule>> modules;
    return modules;
}

} // namespace

DynamicSymbolRegistry& DynamicSymbolRegistry::get()
{
    // Built once on first call by a thread-safe static initializer. Because it is held through a
    // pointer, no destructor runs for it at process exit.
    static DynamicSymbolRegistry* registry = []
    {
        auto* r = new DynamicSymbolRegistry();
        r->add("ExternalLoaderFactory", generic(&ExternalLoaderFactory));
        return r;
    }();
    return *registry;
}

void DynamicSymbolRegistry::add(const char* name, GenericFunction function)
{
    // A null name is ignored and nothing is stored.
    if (name == nullptr)
        return;
    DynamicSymbol symbol;
    // The record starts zeroed and at most 255 bytes are copied, so the name stays terminated; a
    // 300-character name is stored as its first 255.
    std::strncpy(symbol.name, name, DynamicSymbol::maxNameLength - 1);
    symbol.function = function;
    std::lock_guard<std::mutex> lock(mutex);
    // Duplicates are compared after truncation, so two names that share their first 255 characters
    // count as the same and the second is dropped.
    for (const auto& existing : symbols)
        if (std::strcmp(existing.name, symbol.name) == 0)
            return;
    symbols.push_back(symbol);
}

GenericFunction DynamicSymbolRegistry::lookup(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& symbol : symbols)
        if (std::strncmp(symbol.name, name, DynamicSymbol::maxNameLength - 1) == 0)
            return symbol.function;
    return nullptr;
}

// Answers the module's requests for host functions by exact, case-sensitive name across the ten
// entries below; any other name or null gives null.
GenericFunction hostFunctionGetter(const char* name)
{
    static const struct
    {
        const char* name;
        GenericFunction function;
    } table[] = {
        {"getInterfaceVersion", generic(&hostGetInterfaceVersion)},
        {"scheduleClockEvent", generic(&hostScheduleClockEvent)},
        {"scheduleClockEventWithValue", generic(&hostScheduleClockEventWithValue)},
        {"flushClockEvents", generic(&hostFlushClockEvents)},
        {"flushClockEventsWithValue", generic(&hostFlushClockEventsWithValue)},
        {"sendMidiEvent", generic(&hostSendMidiEvent)},
        {"sendMidiEventList", generic(&hostSendMidiEventList)},
        {"getCurrentTime", generic(&hostGetCurrentTime)},
        {"sendOutlet", generic(&hostSendOutlet)},
        {"log", generic(&hostLog)},
    };
    if (name == nullptr)
        return nullptr;
    for (const auto& entry : table)
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    return nullptr;
}

ExternalModule::~ExternalModule()
{
    // Runs when the last shared_ptr goes away, which includes the local pointer abandoned by a
    // failed load, so a library opened during a failed load is closed again here.
    if (library != nullptr)
        DynamicLibrary::close(library);
}

std::shared_ptr<ExternalModule> ExternalModule::load(const std::string& path)
{
    // The lock is held for the whole load, including the module's own ext_initialize. Concurrent
    // loads are therefore serialized, and a second caller for the same path waits and then
    // receives the cached module.
    std::lock_guard<std::mutex> lock(loadedExternalsMutex());
    auto& loaded = s_loadedExternals();
    if (auto found = loaded.find(path); found != loaded.end())
        return found->second;

    auto module = std::make_shared<ExternalModule>();
    module->library = DynamicLibrary::open(path);
    if (module->library == nullptr)
        return nullptr;

    auto initializeModule =
        typed<Initialize>(DynamicLibrary::symbol(module->library, "ext_initialize"));
    if (initializeModule == nullptr)
        return nullptr;
    // The module receives the host's getter and returns its own; all later lookups go through that
    // returned getter.
    const FunctionGetter get = initializeModule(&hostFunctionGetter);
    if (get == nullptr)
        return nullptr;

    int major = 0, minor = 0;
    const auto version = typed<GetInterfaceVersion>(get("getInterfaceVersion"));
    if (version == nullptr)
        return nullptr;
    version(&major, &minor);
    // Any minor version is accepted, while a module reporting 0.x or 2.x is refused.
    if (major != 1)
        return nullptr;

    auto& m = *module;
    m.createExternal = typed<Create>(get("createExternal"));
    m.deleteExternal = typed<Delete>(get("deleteExternal"));
    if (m.createExternal == nullptr || m.deleteExternal == nullptr)
        return nullptr;
    // The entry points from here on are optional and stay null when the module lacks them; each
    // ExternalLoader method checks its pointer before calling.
    m.initialize = typed<Void>(get("initialize"));
    m.getNumMidiInputPorts = typed<Count>(get("getNumMidiInputPorts"));
    m.getNumMidiOutputPorts = typed<Count>(get("getNumMidiOutputPorts"));
    m.getNumParameters = typed<Count>(get("getNumParameters"));
    m.getParameterName = typed<Text>(get("getParameterName"));
    m.getParameterId = typed<Text>(get("getParameterId"));
    m.getParameterInfo = typed<Info>(get("getParameterInfo"));
    m.getParameterValue = typed<GetValue>(get("getParameterValue"));
    m.setParameterValue = typed<SetValue>(get("setParameterValue"));
    m.convertToNormalizedParameterValue = typed<Convert>(get("convertToNormalizedParameterValue"));
    m.convertFromNormalizedParameterValue =
        typed<Convert>(get("convertFromNormalizedParameterValue"));
    m.constrainParameterValue = typed<Convert>(get("constrainParameterValue"));
    m.prepareToProcess = typed<Prepare>(get("prepareToProcess"));
    m.process = typed<Process>(get("process"));
    m.getNumInputChannels = typed<Count>(get("getNumInputChannels"));
    m.getNumOutputChannels = typed<Count>(get("getNumOutputChannels"));
    m.processMidiEvent = typed<MidiIn>(get("processMidiEvent"));
    m.processClockEvent = typed<ClockIn>(get("processClockEvent"));

    // The map keeps its own reference, so the library stays open after every loader using it is
    // gone.
    loaded.emplace(path, module);
    return module;
}

std::size_t ExternalModule::loadedCount()
{
    std::lock_guard<std::mutex> lock(loadedExternalsMutex());
    return s_loadedExternals().size();
}

ExternalLoader::ExternalLoader(std::shared_ptr<ExternalModule> loadedModule)
    : module(std::move(loadedModule))
{
    // The loader itself is the host context, which is why the host functions can cast the context
    // straight back to ExternalLoader.
    instance = module->createExternal(this);
}

ExternalLoader::~ExternalLoader()
{
    // The body runs before the module member is released, so deleteExternal is called while the
    // library is still open.
    module->deleteExternal(instance);
}

Index ExternalLoader::getNumParameters() const
{
    return module->getNumParameters ? module->getNumParameters(instance) : 0;
}

const char* ExternalLoader::getParameterName(ParameterIndex index) const
{
    // When the module lacks the function, the empty string is returned rather than null, so this
    // method itself never returns null.
    return module->getParameterName ? module->getParameterName(instance, index) : "";
}

const char* ExternalLoader::getParameterId(ParameterIndex index) const
{
    return module->getParameterId ? module->getParameterId(instance, index) : "";
}

void ExternalLoader::getParameterInfo(ParameterIndex index, ParameterInfo* info) const
{
    if (module->getParameterInfo)
        module->getParameterInfo(instance, index, info);
}

ParameterValue ExternalLoader::getParameterValue(ParameterIndex index)
{
    return module->getParameterValue ? module->getParameterValue(instance, index) : 0;
}

void ExternalLoader::setParameterValue(ParameterIndex index, ParameterValue value,
                                       MillisecondTime time)
{
    if (module->setParameterValue)
        module->setParameterValue(instance, index, value, time);
}

ParameterValue ExternalLoader::convertToNormalizedParameterValue(ParameterIndex index,
                                                                 ParameterValue value) const
{
    return module->convertToNormalizedParameterValue
               ? module->convertToNormalizedParameterValue(instance, index, value)
               : 0;
}

ParameterValue ExternalLoader::convertFromNormalizedParameterValue(ParameterIndex index,
                                                                   ParameterValue value) const
{
    return module->convertFromNormalizedParameterValue
               ? module->convertFromNormalizedParameterValue(instance, index, value)
               : 0;
}

ParameterValue ExternalLoader::constrainParameterValue(ParameterIndex index,
                                                       ParameterValue value) const
{
    // Without a module constrain function the value passes through unchanged, unlike the two
    // conversions, which answer 0.
    return module->constrainParameterValue ? module->constrainParameterValue(instance, index, value)
                                           : value;
}

void ExternalLoader::initialize()
{
    if (module->initialize)
        module->initialize(instance);
}

Index ExternalLoader::getNumMidiInputPorts() const
{
    return module->getNumMidiInputPorts ? module->getNumMidiInputPorts(instance) : 0;
}

Index ExternalLoader::getNumMidiOutputPorts() const
{
    return module->getNumMidiOutputPorts ? module->getNumMidiOutputPorts(instance) : 0;
}

Index ExternalLoader::getNumInputChannels() const
{
    return module->getNumInputChannels ? module->getNumInputChannels(instance) : 0;
}

Index ExternalLoader::getNumOutputChannels() const
{
    return module->getNumOutputChannels ? module->getNumOutputChannels(instance) : 0;
}

void ExternalLoader::prepareToProcess(double sampleRate, Index maxBlockSize, bool force)
{
    if (module->prepareToProcess)
        module->prepareToProcess(instance, sampleRate, maxBlockSize, force);
}

void ExternalLoader::process(ConstSampleArray inputs, Index numInputs, SampleArray outputs,
                             Index numOutputs, Index sampleFrames)
{
    if (module->process)
        module->process(instance, inputs, numInputs, outputs, numOutputs, sampleFrames);
}

void ExternalLoader::processMidiEvent(MillisecondTime time, int port, ConstByteArray data,
                                      Index length)
{
    if (module->processMidiEvent)
        module->processMidiEvent(instance, time, port, data, length);
}

void ExternalLoader::processClockEvent(MillisecondTime time, ClockId clockId, bool hasValue,
                                       ParameterValue value)
{
    if (module->processClockEvent)
        module->processClockEvent(instance, time, clockId, hasValue, value);
}

ExternalBase* ExternalLoaderFactory(const char* bundlePath, const char* moduleName)
{
    if (bundlePath == nullptr || moduleName == nullptr)
        return nullptr;
    // For example, bundle "Plugins/Delay.bundle" with module "Delay" loads
    // "Plugins/Delay.bundle/Contents/MacOS/Delay". Repeated calls with the same arguments share
    // one cached library but get separate instances.
    auto module = ExternalModule::load(std::string(bundlePath) + "/Contents/MacOS/" + moduleName);
    if (module == nullptr)
        return nullptr;
    return new ExternalLoader(std::move(module));
}

} // namespace PatchEngine
