/*
 * Tests the engine's services around its patcher: queued and synchronous parameter interfaces,
 * synchronous presets, recovery from exceptions, and external memory delivered to named data
 * references. Queued work is not applied when it is requested but during the next rendered block.
 * This covers start-up events, interfaces joining and leaving the active list, and external data
 * events, so most tests render a block before they check anything. Handles for queued interfaces
 * may outlive the engine, which is expected to deactivate the implementations they share. Memory
 * installed from outside must go back through its callback exactly once, whether its reference
 * disappears or the engine does.
 */
#include "tests/engine/TestPatcher.h"

#include "engine/Engine.h"
#include "engine/EventHandler.h"
#include "engine/ParameterInterfaceAsync.h"
#include "engine/state/PatcherState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace PatchEngine
{
namespace
{

using namespace std::chrono_literals;
using Testing::owned;
using Testing::SharedLog;
using Testing::TestPatcher;

void renderBlock(Engine& engine, Index frames = 64)
{
    std::vector<double> left(frames), right(frames);
    double* outputs[] = {left.data(), right.data()};
    engine.process(nullptr, 0, outputs, 2, frames);
}

// Records start-up and parameter events in arrival order as text, so a test can compare them with
// an expected sequence.
class RecordingHandler : public EventHandler
{
public:
    std::vector<std::string> seen;

    void onStartupEvent(const StartupEvent& event) override
    {
        seen.push_back(event.type == StartupEvent::Begin ? "startup begin" : "startup end");
    }
    void onParameterEvent(const ParameterEvent& event) override
    {
        seen.push_back("parameter " + std::to_string(event.index));
    }
};

TEST(EngineServices, StartupPairReachesInterfacesAtTheNextBlock)
{
    SharedLog log;
    Engine engine;
    RecordingHandler handler;
    auto handle =
        engine.createParameterInterface(ParameterEventInterface::AsyncSingleProducer, &handler);
    ASSERT_NE(handle, nullptr);

    auto* patcher = new TestPatcher(log, "A");
    // As the patch does: a start-up bang whose report falls between the pair.
    patcher->onInitialize = [](TestPatcher& self)
    { self.getEngine()->scheduleParameterBang(1, 0); };
    ASSERT_TRUE(engine.setPatcher(owned(patcher)));
    EXPECT_EQ(handle->getNumParameters(), Testing::defaultParameters.size());
    // The handle's values are expected to be refreshed by the installation itself, before any
    // block has run.
    EXPECT_EQ(handle->getParameterValue(1), 0.5) << "the installation did not refresh the shadows";

    // Nothing reaches the handler yet, because the queued events are only released by a rendered
    // block.
    handle->drainEvents();
    EXPECT_TRUE(handler.seen.empty()) << "events went out before any block";

    ASSERT_TRUE(engine.prepareToProcess(48000, 64));
    renderBlock(engine);
    handle->drainEvents();
    EXPECT_EQ(handler.seen,
              (std::vector<std::string>{"startup begin", "parameter 1", "startup end"}));
}

TEST(EngineServices, QueuedInterfaceDeletedBeforeAnyBlockIsAddedThenRemoved)
{
    SharedLog log;
    Engine engine;
    ASSERT_TRUE(engine.setPatcher(owned(new TestPatcher(log, "A"))));
    ASSERT_TRUE(engine.prepareToProcess(48000, 64));

    auto kept =
        engine.createParameterInterface(ParameterEventInterface::AsyncMultiProducer, nullptr);
    auto dropped =
        engine.createParameterInterface(ParameterEventInterface::AsyncMultiProducer, nullptr);
    // Keeps the implementations that the handles share, so the test can watch them after a handle
    // is dropped.
    auto* keptImpl = static_cast<ParameterInterfaceAsync&>(*kept).getImpl();
    auto* droppedImpl = static_cast<ParameterInterfaceAsync&>(*dropped).getImpl();
    EXPECT_TRUE(engine.getActiveInterfaces().empty())
        << "queued interfaces must join on the audio thread, not at creation";

    // The dropped handle's implementation must stay active and owned until the audio thread has
    // added it and then removed it.
    dropped.reset();
    EXPECT_TRUE(droppedImpl->isActive()) << "deactivated before the audio thread let go";
    EXPECT_EQ(engine.getNumOwnedInterfaces(), 2u);

    renderBlock(engine);
    // Removed after being added: a removal before the addition would leave it listed.
    EXPECT_EQ(engine.getActiveInterfaces(), (std::vector<ParameterEventInterfaceImpl*>{keptImpl}));
    EXPECT_FALSE(droppedImpl->isActive());
    EXPECT_TRUE(keptImpl->isActive());

    // The next creation forgets the inactive one.
    auto another =
        engine.createParameterInterface(ParameterEventInterface::AsyncSingleProducer, nullptr);
    // The count stays at 2: the new interface comes in while the inactive one is forgotten.
    EXPECT_EQ(engine.getNumOwnedInterfaces(), 2u);
}

TEST(EngineServices, CreatesTheFourKindsAndNothingElse)
{
    Engine engine;
    for (auto type :
         {ParameterEventInterface::AsyncSingleProducer, ParameterEventInterface::AsyncMultiProducer,
          ParameterEventInterface::Sync, ParameterEventInterface::Trigger})
        EXPECT_NE(engine.createParameterInterface(type, nullptr), nullptr) << "type " << type;
    // Type 4 is past the four kinds, so creation returns null.
    EXPECT_EQ(engine.createParameterInterface(ParameterEventInterface::Type(4), nullptr), nullptr);
}

TEST(EngineServices, SyncPresetsApplyAndCaptureAtOnce)
{
    SharedLog log;
    Engine engine;
    auto* patcher = new TestPatcher(log, "A");
    ASSERT_TRUE(engine.setPatcher(owned(patcher)));

    auto preset = std::make_unique<PatcherState>();
    preset->add("gain", 0.9);
    engine.setPresetSync(std::move(preset));
    EXPECT_EQ(patcher->getParameterValue(Testing::gain), 0.9);

    auto captured = engine.getPresetSync();
    ASSERT_NE(captured, nullptr);
    EXPECT_FALSE(captured->isDummy());
    EXPECT_EQ(captured->getDouble("gain"), 0.9);
    // isBusy is false, so the synchronous calls let go of the engine once they returned.
    EXPECT_FALSE(engine.isBusy());
}

TEST(EngineServices, AFailingPresetOrBlockLeavesTheEngineFree)
{
    const struct
    {
        const char* what;
        // Performs one failing operation on a fresh engine and checks the exception it throws.
        std::function<void(Engine&, TestPatcher&)> fail;
    } cases[] = {
        // The patcher reads "gain" as a number, which this preset holds as text.
        {"preset",
         [](Engine& engine, TestPatcher&)
         {
             auto preset = std::make_unique<PatcherState>();
             preset->add("gain", "loud");
             EXPECT_THROW(engine.setPresetSync(std::move(preset)), std::bad_variant_access);
         }},
        {"block",
         [](Engine& engine, TestPatcher& patcher)
         {
             patcher.throwInBlock = true;
             EXPECT_THROW(renderBlock(engine), std::runtime_error);
             EXPECT_FALSE(engine.isAudioThread()) << "the audio thread mark stayed set";
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SharedLog log;
        Engine engine;
        engine.setInstallationTimeout(50ms);
        auto* patcher = new TestPatcher(log, "A");
        ASSERT_TRUE(engine.setPatcher(owned(patcher)));
        ASSERT_TRUE(engine.prepareToProcess(48000, 64));

        c.fail(engine, *patcher);
        // A failure that left the engine locked would make this installation time out after 50 ms
        // and return false.
        EXPECT_FALSE(engine.isBusy()) << "a failure left the engine busy";
        EXPECT_TRUE(engine.setPatcher(owned(new TestPatcher(log, "B"))));
    }
}

TEST(EngineServices, AnInstallationThatThrowsDoesNotLockTheEngine)
{
    SharedLog log;
    Engine engine;
    ASSERT_TRUE(engine.setPatcher(owned(new TestPatcher(log, "A"))));
    Testing::ClockReceiver held(log, "H");
    engine.scheduleClockEvent(&held, 1, 0);

    auto* failing = new TestPatcher(log, "B");
    failing->onInitialize = [](TestPatcher&) { throw std::runtime_error("initialize"); };
    // B's initialize throws. The exception passes out of setPatcher, and the engine must not stay
    // in an installation.
    EXPECT_THROW(engine.setPatcher(owned(failing)), std::runtime_error);
    EXPECT_FALSE(engine.isInstalling());
    EXPECT_TRUE(engine.prepareToProcess(48000, 64)) << "preparation still refused";

    renderBlock(engine);
    // H's event was held during the failed installation and must be dropped rather than delivered.
    EXPECT_FALSE(log.contains("H clock 1")) << "a held event of the failed installation was sent";
}

// Memory handed in from another thread for a named data reference.
class EngineExternalData : public ::testing::Test
{
protected:
    // Offers memory's 16 doubles (128 bytes) as one-channel Float64 data at 48000 Hz under id. Its
    // callback records the name and whether the pointer handed back is memory's.
    ExternalDataEvent setEvent(const char* id)
    {
        ExternalDataEvent event;
        event.id = std::make_shared<const std::string>(id);
        event.data = reinterpret_cast<char*>(memory.data());
        event.sizeInBytes = memory.size() * sizeof(double);
        event.type = DataType{DataType::Float64Data, 1, 48000};
        event.action = ExternalDataEvent::SetExternalData;
        event.releaseCallback = [this](const std::string& name, char* data)
        { released.push_back(name + (data == memoryData() ? " memory" : " other")); };
        return event;
    }

    char* memoryData() { return reinterpret_cast<char*>(memory.data()); }

    // A patcher with one data reference named "table", which the engine is expected to mirror
    // under that name.
    TestPatcher* patcherWithTable(const char* name)
    {
        auto* patcher = new TestPatcher(log, name);
        patcher->withDataRef = true;
        patcher->dataRef.setName("table");
        return patcher;
    }

    std::vector<double> memory = std::vector<double>(16, 0.5);
    std::vector<std::string> released;
    SharedLog log;
};

TEST_F(EngineExternalData, QueuedMemoryReachesThePatcherAtTheNextBlock)
{
    Engine engine;
    auto* patcher = patcherWithTable("A");
    ASSERT_TRUE(engine.setPatcher(owned(patcher)));
    ASSERT_TRUE(engine.prepareToProcess(48000, 64));
    ASSERT_EQ(engine.getExternalDataRefs().count("table"), 1u);

    // Both events are queued. "unknown" matches no entry and is dropped, and "table" is only
    // installed once a block runs.
    engine.sendExternalDataEvent(setEvent("unknown")); // dropped
    engine.sendExternalDataEvent(setEvent("table"));
    EXPECT_EQ(patcher->dataRef.getData(), nullptr) << "installed before the audio thread took it";

    renderBlock(engine);
    EXPECT_EQ(patcher->dataRef.getData(), memoryData());
    EXPECT_EQ(patcher->dataRef.getSizeInBytes(), 16 * sizeof(double));
    EXPECT_EQ(patcher->dataRef.getType().kind, DataType::Float64Data);
    // The patcher is expected to be told about the new memory within the same block that installs
    // it.
    EXPECT_TRUE(log.contains("A dataView 0")) << "the patcher was not told in the same block";
    EXPECT_TRUE(released.empty());
}

TEST_F(EngineExternalData, MemoryIsReturnedOnceWhenItsReferenceGoes)
{
    const struct
    {
        const char* what;
        bool replaceByPatcherWithoutTable;
    } cases[] = {
        {"a new patcher lacks the name", true},
        {"the engine is destroyed", false},
    };
    // Either way the memory must go back exactly once: at the installation of B, which lacks
    // "table", or when the engine is destroyed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        released.clear();
        {
            Engine engine;
            ASSERT_TRUE(engine.setPatcher(owned(patcherWithTable("A"))));
            ASSERT_TRUE(engine.prepareToProcess(48000, 64));
            engine.sendExternalDataEvent(setEvent("table"));
            renderBlock(engine);
            ASSERT_TRUE(released.empty());

            if (c.replaceByPatcherWithoutTable)
            {
                ASSERT_TRUE(engine.setPatcher(owned(new TestPatcher(log, "B"))));
                EXPECT_TRUE(engine.getExternalDataRefs().empty());
                EXPECT_EQ(released, std::vector<std::string>{"table memory"});
            }
        }
        // Checked after the engine's scope, so a second hand-back during destruction would show up
        // here.
        EXPECT_EQ(released, std::vector<std::string>{"table memory"});
    }
}

// A queued handle kept past its engine: the engine deactivates the implementation the handle
// shares, and an inactive implementation does not announce its end, so the handle's end
// reaches nothing of the engine that is gone. Whether or not a block ever took the
// implementation in.
TEST(EngineServices, HandlesMayOutliveTheEngine)
{
    // Runs every pairing of the two queued kinds with and without a rendered block.
    for (auto type : {ParameterEventInterface::AsyncSingleProducer,
                      ParameterEventInterface::AsyncMultiProducer})
        for (bool rendered : {false, true})
        {
            SCOPED_TRACE(std::string(type == ParameterEventInterface::AsyncSingleProducer
                                         ? "single producer"
                                         : "multi producer") +
                         (rendered ? ", after a block" : ", before any block"));
            std::unique_ptr<ParameterEventInterface> handle;
            ParameterEventInterfaceImpl* impl = nullptr;
            {
                Engine engine;
                handle = engine.createParameterInterface(type, nullptr);
                impl = static_cast<ParameterInterfaceAsync&>(*handle).getImpl();
                if (rendered)
                {
                    renderBlock(engine);
                    ASSERT_EQ(engine.getActiveInterfaces(),
                              std::vector<ParameterEventInterfaceImpl*>{impl});
                }
                EXPECT_TRUE(impl->isActive());
            }
            // Still there, held by the handle, and told that its engine is gone.
            EXPECT_FALSE(impl->isActive()) << "its end would queue into the destroyed engine";
            // Destroying the handle now must not reach into the engine that no longer exists.
            handle.reset();
        }
}

} // namespace
} // namespace PatchEngine
