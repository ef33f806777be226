/*
 * Adds cross-thread coordination to the core scheduler. The installing thread and the audio thread
 * (or a synchronous preset call) keep each other out without a lock, through the two atomic flags
 * _patcherChanging and _busy. Each side raises its own flag before it checks the other's. An
 * installation waits out a running block, captures the old patcher's state and timing, and parks
 * targeted events so the new patcher's initialize can reclaim them. Queued parameter interfaces
 * live in a mutex-guarded registry and reach the active list only through the service queue, which
 * is drained at the start of each block and during installation.
 */
#include "engine/Engine.h"

#include "engine/EventHandler.h"
#include "engine/NullPatcher.h"
#include "engine/ParameterEventInterfaceImpl.h"
#include "engine/ParameterInterfaceAsync.h"
#include "engine/state/DummyPreset.h"
#include "engine/state/PatcherState.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace PatchEngine
{

namespace
{

// Clears a flag when the scope ends, also by an exception.
class FlagRelease
{
public:
    // Holds a reference, so the flag must outlive the guard. It protects _patcherChanging and
    // _busy, so an early return or a throw cannot leave the other thread shut out.
    explicit FlagRelease(std::atomic<bool>& flag) : _flag(flag) {}
    ~FlagRelease() { _flag.store(false); }
    FlagRelease(const FlagRelease&) = delete;
    FlagRelease& operator=(const FlagRelease&) = delete;

private:
    std::atomic<bool>& _flag;
};

// Points the event at `target`; kinds without a target field stay as they are.
void retarget(EventVariant& event, PatcherEventTarget* target)
{
    // Kinds named in either branch get the new target. Any other alternative, such as StartupEvent
    // or PresetEvent, passes through unchanged.
    std::visit(
        [target](auto& e)
        {
            using Event = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<Event, ClockEvent> || std::is_same_v<Event, MidiEvent>)
                e.target = target;
            else if constexpr (std::is_same_v<Event, DataRefEvent> ||
                               std::is_same_v<Event, OutletEvent> ||
                               std::is_same_v<Event, ParameterEvent> ||
                               std::is_same_v<Event, UniversalEvent> ||
                               std::is_same_v<Event, MessageEvent> ||
                               std::is_same_v<Event, ParameterBangEvent>)
                e.target = target;
        },
        event);
}

} // namespace

Engine::Engine()
{
    // The core reserved room for its own default; an Engine keeps more interfaces
    // and must not grow the list on the audio thread.
    _activeInterfaces.reserve(InitialActiveParameterInterfaces());
}

Engine::~Engine()
{
    // Deactivated first, so handles that outlive the engine do not queue a deletion
    // into a queue that is about to go.
    for (auto& owned : _ownedInterfaces)
        owned->deactivate();
    // The list holds ExternalDataRef pointers, so it is emptied once the references are released.
    releaseExternalDataRefs(_externalDataRefs);
    _externalDataRefList.clear();
    // The members then go in reverse declaration order, the core part last.
}

bool Engine::setPatcher(UniquePtr<PatcherInterface> patcher)
{
    // Records whether a real patcher was passed in. A null one still goes through the full
    // exchange with a NullPatcher, but the call reports false.
    const bool result = patcher != nullptr;
    if (patcher == nullptr)
        patcher.reset(new NullPatcher());

    // The installation raises its flag before polling _busy, and acquireBusy does the reverse, so
    // once this loop sees _busy false no block or preset call can start. With the default of
    // 10'000'000 µs, a block still running after ten seconds makes the installation lower its flag
    // and give up, leaving the old patcher in place.
    const auto waitStart = std::chrono::system_clock::now();
    _patcherChanging.store(true);
    while (_busy.load())
    {
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now() - waitStart);
        if (waited > _installationTimeout)
        {
            _patcherChanging.store(false);
            return false;
        }
        // A plain spin with yield: the thread stays runnable until the block ends.
        std::this_thread::yield();
    }
    // From here to the return or a throw, process, prepareToProcess and the preset calls are
    // refused.
    FlagRelease installationEnd(_patcherChanging);

    // Drained before the swap, so interfaces created or deleted since the last block are already
    // in or out of _activeInterfaces when their parameters are refreshed below.
    handleServiceQueue();

    // State, sample rate and block size are read from the old patcher before it is replaced. The
    // state seeds the new patcher's initialize.
    PatcherState capturedState;
    _patcher->getState(capturedState);
    const double oldSampleRate = _patcher->getSampleRate();
    const Index oldMaxBlockSize = _patcher->getMaxBlockSize();

    // Targeted events wait in the holding area, where the new patcher may reclaim
    // them for objects that survive the exchange.
    _dispatchList.clear();
    // Stable in-place split. Pending [A targeted, B, C targeted, D] leaves the holding area as [A,
    // C] and _pendingEvents as [B, D], each in its old order.
    auto kept = _pendingEvents.begin();
    for (auto& event : _pendingEvents)
    {
        if (hasEventTarget(event))
            _dispatchList.push_back(std::move(event));
        else
        {
            // A self-move could leave the event in a moved-from state.
            if (&*kept != &event)
                *kept = std::move(event);
            ++kept;
        }
    }
    _pendingEvents.erase(kept, _pendingEvents.end());

    // The old patcher is destroyed here. Held events still carry its target addresses; from now on
    // they are only compared against oldTarget, never delivered as they are.
    _patcher = std::move(patcher);
    _patcher->setEngineAndPatcher(this, nullptr);

    try
    {
        // The Begin and End notices bracket initialize at the current time.
        scheduleEvent(StartupEvent{_currentTime, StartupEvent::Begin});
        _patcher->initialize(capturedState);
        scheduleEvent(StartupEvent{_currentTime, StartupEvent::End});

        rebuildParameterIndexById();
        // Runs after initialize, so the new patcher's data references receive the memory handed in
        // earlier.
        rebindExternalDataRefs(*_patcher, _externalDataRefs, _externalDataRefList);
    }
    catch (...)
    {
        // Held events point into the destroyed patcher; the next pass must not see them.
        _dispatchList.clear();
        throw;
    }
    // Held events that no update or reschedule call copied back belong to objects that did not
    // survive, and are dropped.
    _dispatchList.clear();

    for (auto* parameterInterface : _activeInterfaces)
        parameterInterface->refreshParameterCountAndValues();

    // Re-prepares only if the old patcher had been prepared. At 48000 Hz, _msPerSample becomes
    // 1000/48000 ≈ 0.0208 ms. A never-prepared engine waits for the host's own prepareToProcess.
    if (oldSampleRate != 0 || oldMaxBlockSize != 0)
    {
        _msPerSample = 1000 / oldSampleRate;
        _patcher->prepareToProcess(oldSampleRate, oldMaxBlockSize, false);
    }

    if (_patcherChangedHandler != nullptr)
        _patcherChangedHandler->patcherChanged();
    return result;
}

void Engine::updatePatcherEventTarget(const EventTarget* oldTarget, PatcherEventTarget* newTarget)
{
    // The holding area exists only during an installation; otherwise the dispatch
    // list belongs to a running pass.
    if (!_patcherChanging.load() || isDispatching())
        return;
    // Each match is retargeted in place and then copied into _pendingEvents. The original is
    // discarded when the installation clears the holding area.
    for (auto& held : _dispatchList)
    {
        if (getEventTarget(held) != oldTarget)
            continue;
        retarget(held, newTarget);
        _pendingEvents.addEvent(held);
    }
}

void Engine::rescheduleEventTarget(const EventTarget* target)
{
    if (!_patcherChanging.load() || isDispatching())
        return;
    // Same as above, but the event keeps its target.
    for (const auto& held : _dispatchList)
        if (getEventTarget(held) == target)
            _pendingEvents.addEvent(held);
}

bool Engine::prepareToProcess(double sampleRate, Index maxBlockSize, bool force)
{
    // Preparing a patcher that is being swapped out is refused; false tells the host nothing
    // happened.
    if (_patcherChanging.load())
        return false;
    return EngineCore::prepareToProcess(sampleRate, maxBlockSize, force);
}

void Engine::process(ConstSampleArray inputs, Index numInputs, SampleArray outputs,
                     Index numOutputs, Index sampleFrames, const EventList<MidiEvent>* midiInput,
                     EventList<MidiEvent>* midiOutput)
{
    // The whole block is skipped during an installation, so the outputs keep whatever the host
    // left in them.
    if (!acquireBusy())
        return;
    FlagRelease blockEnd(_busy);

    // Resets the recorded id on any exit, so isAudioThread is true only inside this call.
    struct AudioThreadMark
    {
        std::atomic<std::thread::id>& id;
        ~AudioThreadMark() { id.store(std::thread::id()); }
    } mark{_audioThread};
    _audioThread.store(std::this_thread::get_id());

    // Notices are handled before the core reads _activeInterfaces for this block.
    handleServiceQueue();
    EngineCore::process(inputs, numInputs, outputs, numOutputs, sampleFrames, midiInput,
                        midiOutput);
}

bool Engine::acquireBusy()
{
    // Fast path: no flag is touched while an installation is already visible.
    if (_patcherChanging.load())
        return false;
    // Own flag first, then the other: an installation does the reverse, so at most
    // one of the two goes ahead.
    _busy.exchange(true);
    // An installation may have raised its flag between the first check and the exchange. It now
    // waits on _busy, so this side must step back.
    if (_patcherChanging.load())
    {
        _busy.store(false);
        return false;
    }
    return true;
}

void Engine::setPresetSync(std::unique_ptr<PatcherState> state)
{
    // The state is released on every path, applied or not.
    if (!acquireBusy())
        return;
    FlagRelease serviceEnd(_busy);
    EngineCore::setPresetSync(std::move(state));
}

std::shared_ptr<PatcherState> Engine::getPresetSync()
{
    // A placeholder instead of null, so callers can always dereference the result.
    if (!acquireBusy())
        return std::make_shared<DummyPreset>();
    FlagRelease serviceEnd(_busy);
    return EngineCore::getPresetSync();
}

std::unique_ptr<ParameterEventInterface>
Engine::createParameterInterface(ParameterEventInterface::Type type, EventHandler* handler)
{
    // The impl is shared between the engine's registry and the returned handle, so it lives while
    // either one holds it.
    std::shared_ptr<ParameterEventInterfaceImpl> impl;
    switch (type)
    {
    case ParameterEventInterface::Sync:
    case ParameterEventInterface::Trigger:
        return EngineCore::createParameterInterface(type, handler);
    case ParameterEventInterface::AsyncSingleProducer:
        impl = std::make_shared<ParameterInterfaceAsyncImpl<ShadowValue>>(*this, handler);
        break;
    case ParameterEventInterface::AsyncMultiProducer:
        impl = std::make_shared<ParameterInterfaceAsyncImpl<AtomicShadowValue>>(*this, handler);
        break;
    default:
        return nullptr;
    }

    // Nothing here adds the impl to _activeInterfaces. That happens only when handleServiceQueue
    // handles an InterfaceCreated notice.
    auto handle = std::make_unique<ParameterInterfaceAsync>(impl);
    if (handler != nullptr)
        handler->linkParameterInterface(handle.get());

    // Any thread may create interfaces, so the registry is changed only under this mutex.
    std::lock_guard<std::mutex> registry(_interfacesMutex);
    // Interfaces the audio thread has let go of are forgotten here, off the audio thread.
    _ownedInterfaces.erase(std::remove_if(_ownedInterfaces.begin(), _ownedInterfaces.end(),
                                          [](const auto& owned) { return !owned->isActive(); }),
                           _ownedInterfaces.end());
    _ownedInterfaces.push_back(std::move(impl));
    return handle;
}

std::size_t Engine::getNumOwnedInterfaces()
{
    std::lock_guard<std::mutex> registry(_interfacesMutex);
    return _ownedInterfaces.size();
}

void Engine::sendServiceNotification(const ServiceNotification& notification)
{
    // The queue takes one producer; the mutex makes producers take turns, while the consuming side
    // takes no lock.
    std::lock_guard<std::mutex> producerTurn(_serviceMutex);
    _serviceQueue.enqueue(notification);
}

void Engine::handleServiceQueue()
{
    ServiceNotification notification;
    // Drains until empty. Notices without an interface are skipped.
    while (_serviceQueue.dequeue(notification))
    {
        if (notification.parameterInterface == nullptr)
            continue;
        switch (notification.type)
        {
        case ServiceNotification::InterfaceCreated:
            addActiveInterface(notification.parameterInterface);
            break;
        case ServiceNotification::InterfaceDeleted:
            // Removed from the active list before deactivation. The next createParameterInterface
            // prunes it from _ownedInterfaces, which may free it.
            removeActiveInterface(notification.parameterInterface);
            notification.parameterInterface->deactivate();
            break;
        default:
            break;
        }
    }
}

void Engine::sendExternalDataEvent(const ExternalDataEvent& event)
{
    // No lock: callers must keep to one producer at a time.
    _externalDataQueue.enqueue(event);
}

void Engine::scheduleDataRefEvent(DataRefIndex index)
{
    // Aimed at the top-level patcher's event target, at the current time.
    scheduleEvent(DataRefEvent{index, _currentTime, DataRefEvent::Updated,
                               _patcher->getPatcherEventTarget()});
}

ExternalDataRef* Engine::findExternalDataRef(DataRefIndex index) const
{
    // The list skips internal references, so its positions are not data-reference indices.
    for (auto* entry : _externalDataRefList)
        if (entry->index == index)
            return entry;
    return nullptr;
}

void Engine::beginProcessDataRefs()
{
    // Both the handler and external references are optional. Without either, only the queue below
    // runs.
    if (_externalDataHandler != nullptr && !_externalDataRefList.empty())
    {
        auto updateRef = [this](DataRefIndex index, char* data, std::size_t size, DataType type)
        {
            ExternalDataRef* entry = findExternalDataRef(index);
            if (entry == nullptr || entry->dataRef == nullptr)
                return;
            // Memory is installed only when the reference has a typed kind and the offered type
            // has the same kind. An Untyped reference or a mismatch gets its memory cleared
            // instead. Either way the patcher is told of the change.
            const std::int32_t kind = entry->dataRef->getType().kind;
            if (kind != DataType::Untyped && kind == type.kind)
            {
                entry->updateDataRef(data, size);
                entry->dataRef->setType(type);
            }
            else
            {
                entry->updateDataRef(nullptr, 0);
            }
            scheduleDataRefEvent(index);
        };
        auto releaseRef = [this](DataRefIndex index)
        {
            ExternalDataRef* entry = findExternalDataRef(index);
            if (entry == nullptr)
                return;
            entry->updateDataRef(nullptr, 0);
            scheduleDataRefEvent(index);
        };
        _externalDataHandler->processBeginIfNeeded(_externalDataRefList, updateRef, releaseRef);
    }

    ExternalDataEvent event;
    // Queued events are applied after the handler. Only events that resolve to an entry schedule a
    // notice.
    while (_externalDataQueue.dequeue(event))
    {
        if (ExternalDataRef* entry = applyExternalDataEvent(event, _externalDataRefs))
            scheduleDataRefEvent(entry->index);
    }
}

void Engine::endProcessDataRefs()
{
    if (_externalDataHandler == nullptr || _externalDataRefList.empty())
        return;
    // The handler reads the touched flags set during the block before they are cleared, so the
    // next block reports only its own changes.
    _externalDataHandler->processEndIfNeeded(_externalDataRefList);
    for (auto* entry : _externalDataRefList)
        if (entry->dataRef != nullptr)
            entry->dataRef->setTouched(false);
}

} // namespace PatchEngine
