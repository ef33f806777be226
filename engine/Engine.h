#pragma once

// The engine that a host-facing object owns: the scheduler of EngineCore plus the
// services that involve other threads: installing a patcher while audio may run,
// synchronous presets, the registry of queued parameter interfaces, and memory
// handed in from outside for the patcher's data references.

#include "engine/DataRef.h"
#include "engine/EngineCore.h"
#include "engine/EventQueue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace PatchEngine
{

class ParameterEventInterfaceImpl;

// A request that only the audio thread may carry out.
struct ServiceNotification
{
    enum Type : std::int32_t
    {
        None = 0,
        InterfaceCreated = 1,
        InterfaceDeleted = 2
    };

    std::int32_t type = None;
    ParameterEventInterfaceImpl* parameterInterface = nullptr;
};

// Optional receiver of the external data references around every block. The two
// functions it is given install memory for an index and release it again.
class ExternalDataHandler
{
public:
    using UpdateRefFunction =
        std::function<void(DataRefIndex index, char* data, std::size_t sizeInBytes, DataType type)>;
    using ReleaseRefFunction = std::function<void(DataRefIndex index)>;

    virtual ~ExternalDataHandler() = default;
    virtual void processBeginIfNeeded(ExternalDataRefList& refs, UpdateRefFunction updateRef,
                                      ReleaseRefFunction releaseRef) = 0;
    virtual void processEndIfNeeded(ExternalDataRefList& refs) = 0;
};

class Engine : public EngineCore
{
public:
    // How long an installation waits for a rendering block before giving up.
    static constexpr std::chrono::microseconds defaultInstallationTimeout{10'000'000};

    Engine();
    ~Engine() override;

    // Any thread but the audio thread. Waits for a running block, then swaps the
    // patcher in; false when the wait times out (the old patcher stays) or when
    // `patcher` is null (an empty patcher is installed instead).
    bool setPatcher(UniquePtr<PatcherInterface> patcher) override;
    // Refused (false) while an installation runs.
    bool prepareToProcess(double sampleRate, Index maxBlockSize, bool force = false) override;
    // Returns at once, leaving the outputs untouched, while an installation runs.
    void process(ConstSampleArray inputs, Index numInputs, SampleArray outputs, Index numOutputs,
                 Index sampleFrames, const EventList<MidiEvent>* midiInput = nullptr,
                 EventList<MidiEvent>* midiOutput = nullptr) override;

    // Not while a block renders. During an installation the state is dropped, and
    // the capture answers with a DummyPreset.
    void setPresetSync(std::unique_ptr<PatcherState> state) override;
    std::shared_ptr<PatcherState> getPresetSync() override;

    Index InitialActiveParameterInterfaces() override { return 32; }
    // Any thread. Queued kinds join the active interfaces at the next block; Sync
    // and Trigger at once (so never create those while a block renders). Null for
    // a type outside the four kinds.
    std::unique_ptr<ParameterEventInterface>
    createParameterInterface(ParameterEventInterface::Type type, EventHandler* handler) override;

    // Queued interfaces the engine still keeps alive; their handles may be gone.
    std::size_t getNumOwnedInterfaces();

    // Any thread: hands a notice to the audio thread. Producers take turns.
    void sendServiceNotification(const ServiceNotification& notification);
    // Audio thread (start of every block) and installation: the only consumer.
    void handleServiceQueue();

    // One producer thread at a time: memory for a named data reference, installed
    // at the start of the next block.
    void sendExternalDataEvent(const ExternalDataEvent& event);
    void setExternalDataHandler(ExternalDataHandler* handler) { _externalDataHandler = handler; }
    void beginProcessDataRefs() override;
    void endProcessDataRefs() override;
    const ExternalDataRefMap& getExternalDataRefs() const { return _externalDataRefs; }

    // Called by a new patcher's initialize to keep events of objects that survive
    // the exchange; outside an installation they do nothing.
    void updatePatcherEventTarget(const EventTarget* oldTarget,
                                  PatcherEventTarget* newTarget) override;
    void rescheduleEventTarget(const EventTarget* target) override;

    bool isInstalling() const { return _patcherChanging.load(); }
    bool isBusy() const { return _busy.load(); }
    // True on the thread that is inside process().
    bool isAudioThread() const { return _audioThread.load() == std::this_thread::get_id(); }

    // The default is ten seconds; tests shorten it.
    void setInstallationTimeout(std::chrono::microseconds timeout)
    {
        _installationTimeout = timeout;
    }

private:
    using ExternalDataQueue = SingleProducerEventQueue<ExternalDataEvent>;
    using ServiceQueue = SingleProducerEventQueue<ServiceNotification>;

    // Takes `busy` for a synchronous service; false (nothing taken) while an
    // installation runs.
    bool acquireBusy();
    void scheduleDataRefEvent(DataRefIndex index);
    ExternalDataRef* findExternalDataRef(DataRefIndex index) const;

    std::mutex _interfacesMutex;
    std::vector<std::shared_ptr<ParameterEventInterfaceImpl>> _ownedInterfaces;
    ExternalDataRefMap _externalDataRefs;
    ExternalDataRefList _externalDataRefList;
    ExternalDataQueue _externalDataQueue;
    // Created and destroyed with the engine; nothing uses it yet.
    ExternalDataQueue _externalDataReturnQueue;
    ExternalDataHandler* _externalDataHandler = nullptr;
    std::mutex _serviceMutex;
    ServiceQueue _serviceQueue;
    std::atomic<bool> _patcherChanging{false};
    std::atomic<bool> _busy{false};
    std::atomic<std::thread::id> _audioThread{};
    std::chrono::microseconds _installationTimeout = defaultInstallationTimeout;
};

} // namespace PatchEngine
