/*
 * Tests loading of external modules through the loader factory published in DynamicSymbolRegistry,
 * and the host functions offered to modules. create looks up "ExternalLoaderFactory", calls it
 * with the test bundle path and a module name, and owns the returned object; it gives null when
 * either the lookup or the load fails. The tests check registry lookup, host functions looked up
 * by name, forwarding of parameters, processing and clock scheduling to the module, loading each
 * module once, and refusal of loads that cannot succeed.
 */
#include "engine/EngineCore.h"
#include "engine/ExternalModule.h"
#include "engine/Logger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace PatchEngine
{
namespace
{

using Factory = ExternalBase* (*)(const char*, const char*);

std::unique_ptr<ExternalBase> create(const char* moduleName)
{
    // The registry returns a generic function pointer, which must be cast back to the factory's
    // exact signature before it is called.
    auto factory =
        reinterpret_cast<Factory>(DynamicSymbolRegistry::get().lookup("ExternalLoaderFactory"));
    // Guards against calling through a null pointer when the entry is absent.
    if (factory == nullptr)
        return nullptr;
    return std::unique_ptr<ExternalBase>(factory(LUMASIL_TEST_BUNDLE, moduleName));
}

TEST(ExternalModule, RegistryOffersTheLoaderFactoryAndKeepsTheFirstEntry)
{
    auto& registry = DynamicSymbolRegistry::get();
    ASSERT_EQ(registry.lookup("ExternalLoaderFactory"),
              reinterpret_cast<GenericFunction>(&ExternalLoaderFactory));
    EXPECT_EQ(registry.lookup("NoSuchSymbol"), nullptr);
    // A second add under an existing name must leave the first entry in place, so the lookup stays
    // non-null.
    registry.add("ExternalLoaderFactory", nullptr);
    EXPECT_NE(registry.lookup("ExternalLoaderFactory"), nullptr) << "an entry was replaced";
}

TEST(ExternalModule, HostFunctionsAreOfferedByName)
{
    for (const char* name :
         {"getInterfaceVersion", "scheduleClockEvent", "scheduleClockEventWithValue",
          "flushClockEvents", "flushClockEventsWithValue", "sendMidiEvent", "sendMidiEventList",
          "getCurrentTime", "sendOutlet", "log"})
        EXPECT_NE(hostFunctionGetter(name), nullptr) << name;
    // "process" is not among the host functions, and a null name is answered with null.
    EXPECT_EQ(hostFunctionGetter("process"), nullptr);
    EXPECT_EQ(hostFunctionGetter(nullptr), nullptr);

    // The values start away from the expected 1 and 0, so the assertions show that the call wrote
    // both.
    int major = 0, minor = -1;
    reinterpret_cast<void (*)(int*, int*)>(hostFunctionGetter("getInterfaceVersion"))(&major,
                                                                                      &minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);

    ::testing::internal::CaptureStdout();
    // Level 2 prints with the [ERROR] label, in the same label, tab, message and two line feeds
    // format that LoggerImpl uses.
    reinterpret_cast<void (*)(int, const char*)>(hostFunctionGetter("log"))(2, "from a module");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[ERROR]\tfrom a module\n\n");
}

TEST(ExternalModule, LoadedObjectForwardsToItsModuleAndReachesTheEngine)
{
    auto external = create("TestExternal");
    ASSERT_NE(external, nullptr) << "the test module did not load";
    EXPECT_EQ(external->getNumParameters(), 1u);
    EXPECT_STREQ(external->getParameterId(0), "gain");
    // The loader answers an empty string when the module does not supply an operation.
    EXPECT_STREQ(external->getParameterName(0), "") << "a missing operation must answer empty";
    EXPECT_EQ(external->getNumOutputChannels(), 0u);

    external->setParameterValue(0, 0.5, 0);
    double in[4] = {1, 2, 3, 4}, out[4] = {};
    const double* ins[] = {in};
    double* outs[] = {out};
    external->process(ins, 1, outs, 1, 4);
    EXPECT_EQ(out[3], 2.0);

    // The module schedules clock 7 at 5 ms through the host; the engine delivers it to
    // the loader, which hands it to the module.
    EngineCore engine;
    // The patcher is null because only the engine is needed to receive what the module schedules.
    external->setEngineAndPatcher(&engine, nullptr);
    external->initialize();
    ASSERT_EQ(engine.getPendingEvents().size(), 1u);
    const auto* clock = std::get_if<ClockEvent>(&engine.getPendingEvents()[0]);
    ASSERT_NE(clock, nullptr);
    // The event targets the loader object itself rather than the module, so delivery goes through
    // the loader.
    EXPECT_EQ(clock->target, static_cast<EventTarget*>(external.get()));
    engine.processEventsUntil(5.0);
    EXPECT_EQ(external->getParameterValue(1), 7.0) << "the clock did not reach the module";
}

TEST(ExternalModule, EachModuleIsLoadedOnce)
{
    auto first = create("TestExternal");
    // The count is taken after the first load, so a second create of the same module must leave it
    // unchanged.
    const std::size_t loaded = ExternalModule::loadedCount();
    auto second = create("TestExternal");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ExternalModule::loadedCount(), loaded);
    // Separate objects nonetheless.
    first->setParameterValue(0, 3, 0);
    // Setting the first object's gain to 3 leaves the second reading 1.0, so the two objects keep
    // their own parameter state while sharing one loaded module.
    EXPECT_EQ(second->getParameterValue(0), 1.0);
}

TEST(ExternalModule, UnloadableModulesGiveNoObject)
{
    EXPECT_EQ(create("TestExternalV2"), nullptr) << "a module of major version 2 was accepted";
    EXPECT_EQ(create("Missing"), nullptr);
    // A null bundle path or a null module name yields no object.
    EXPECT_EQ(ExternalLoaderFactory(nullptr, "TestExternal"), nullptr);
    EXPECT_EQ(ExternalLoaderFactory(LUMASIL_TEST_BUNDLE, nullptr), nullptr);
}

} // namespace
} // namespace PatchEngine
