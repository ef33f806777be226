/*
 * Schedules time-stamped events, delivers them to the patcher and renders audio block by block.
 * Events wait in _pendingEvents in time order. For each block, process adds MIDI input and queued
 * parameter changes, then processEventsUntil moves every event due by the block's end into
 * _dispatchList and delivers them in order. _dispatchCursor marks the event being delivered, so
 * events scheduled during delivery join the same pass or stay pending. After rendering, parameter
 * changes, MIDI, messages and preset notices go to every active parameter interface.
 * _applyingState and _rendering change how parameter notices and outlets are handled during preset
 * application and rendering.
 */
#include "engine/EngineCore.h"

#include "engine/EventHandler.h"
#include "engine/NullPatcher.h"
#include "engine/ParameterEventInterfaceImpl.h"
#include "engine/ParameterInterfaceSync.h"
#include "engine/ParameterInterfaceTrigger.h"
#include "engine/PatcherEventSender.h"
#include "engine/state/PatcherState.h"
#include "engine/state/PatcherStateDummy.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace PatchEngine
{

namespace
{

// Clears a flag when the scope ends, also by an exception.
class FlagReset
{
public:
    // A plain bool, for flags touched only on the thread that runs the engine.
    explicit FlagReset(bool& flag) : _flag(flag) {}
    ~FlagReset() { _flag = false; }
    FlagReset(const FlagReset&) = delete;
    FlagReset& operator=(const FlagReset&) = delete;

private:
    bool& _flag;
};

bool isMatchingClock(const EventVariant& event, const EventTarget* target, ClockId clockId,
                     bool matchValue, ParameterValue value)
{
    // Matches on target and clock id, and on the value only when matchValue is set.
    const auto* clock = std::get_if<ClockEvent>(&event);
    if (clock == nullptr || clock->target != target || clock->clockId != clockId)
        return false;
    // NaN never compares equal, so a NaN value matches nothing.
    return !matchValue || clock->value == value;
}

// count is an end index, not a length: first 2 and count 4 clear channels 2 and 3. Null channel
// pointers are skipped.
void zeroChannels(SampleArray outputs, Index first, Index count, Index sampleFrames)
{
    if (outputs == nullptr || sampleFrames == 0)
        return;
    for (Index channel = first; channel < count; ++channel)
        if (outputs[channel] != nullptr)
            std::fill_n(outputs[channel], sampleFrames, 0.0);
}

std::uint8_t toMidiByte(double value)
{
    // NaN fails both comparisons and gives 0, as do values outside int range. In range, the value
    // is truncated and then cut to its low byte: 300.7 becomes 300, then 44.
    if (!(value >= double(INT_MIN) && value <= double(INT_MAX)))
        return 0;
    return static_cast<std::uint8_t>(static_cast<int>(value));
}

} // namespace

// _patcher starts as a NullPatcher, so calls through it need no null check.
EngineCore::EngineCore() : _patcher(new NullPatcher())
{
    // Room reserved up front, so that insertions during a pass and clock flushes usually do not
    // allocate.
    _dispatchList.reserve(EventList<EventVariant>::reservedEvents);
    _activeInterfaces.reserve(InitialActiveParameterInterfaces());
    _flushScratch.reserve(16);
}

EngineCore::~EngineCore() = default;

bool EngineCore::prepareToProcess(double sampleRate, Index maxBlockSize, bool force)
{
    // Length of one sample in milliseconds, for example 1000/44100 ≈ 0.0227. It spaces re-armed
    // clocks and keeps the block clock running when the patcher reports no rate.
    _msPerSample = 1000 / sampleRate;
    _patcher->prepareToProcess(sampleRate, maxBlockSize, force);
    return true;
}

ParameterValue EngineCore::getParameterValue(ParameterIndex index)
{
    return _patcher->getParameterValue(index);
}

void EngineCore::setParameterValue(ParameterIndex, ParameterValue, MillisecondTime) {}

// The core exchange carries no state over and does not re-prepare the patcher, so it always
// reports true.
bool EngineCore::setPatcher(UniquePtr<PatcherInterface> patcher)
{
    if (patcher == nullptr)
        patcher.reset(new NullPatcher());

    // Targeted events point into the old patcher, which is about to go.
    _pendingEvents.erase(std::remove_if(_pendingEvents.begin(), _pendingEvents.end(),
                                        [](const EventVariant& e) { return hasEventTarget(e); }),
                         _pendingEvents.end());

    _patcher = std::move(patcher);
    _patcher->setEngineAndPatcher(this, nullptr);

    // The two notices are scheduled around initialize. In a pass, Begin raises _applyingState and
    // End lowers it.
    scheduleEvent(StartupEvent{_currentTime, StartupEvent::Begin});
    PatcherStateDummy emptyState;
    _patcher->initialize(emptyState);
    scheduleEvent(StartupEvent{_currentTime, StartupEvent::End});

    rebuildParameterIndexById();
    for (auto* parameterInterface : _activeInterfaces)
        parameterInterface->refreshParameterCountAndValues();
    if (_patcherChangedHandler != nullptr)
        _patcherChangedHandler->patcherChanged();
    return true;
}

void EngineCore::rebuildParameterIndexById()
{
    // Rebuilt from scratch. A null id is stored under the empty string.
    _parameterIndexById.clear();
    const Index count = _patcher->getNumParameters();
    for (Index i = 0; i < count; ++i)
    {
        const char* id = _patcher->getParameterId(i);
        // emplace keeps the first index of an identifier used twice.
        _parameterIndexById.emplace(id != nullptr ? id : "", i);
    }
}

ParameterIndex EngineCore::getParameterIndexForID(const std::string& id) const
{
    const auto found = _parameterIndexById.find(id);
    // Unknown ids give INVALID_INDEX.
    return found != _parameterIndexById.end() ? found->second : INVALID_INDEX;
}

std::unique_ptr<ParameterEventInterface>
EngineCore::createParameterInterface(ParameterEventInterface::Type type, EventHandler* handler)
{
    // A Trigger interface is held through its Sync base.
    std::unique_ptr<ParameterInterfaceSync> created;
    if (type == ParameterEventInterface::Sync)
        created = std::make_unique<ParameterInterfaceSync>(*this, handler);
    else if (type == ParameterEventInterface::Trigger)
        created = std::make_unique<ParameterInterfaceTrigger>(*this, handler);
    else
        return nullptr; // the queued kinds need an Engine
    // Added to the active list at once, without the service queue, so this must not run while a
    // block walks _activeInterfaces.
    addActiveInterface(created.get());
    if (handler != nullptr)
        handler->linkParameterInterface(created.get());
    created->refreshParameterCountAndValues();
    return created;
}

void EngineCore::addActiveInterface(ParameterEventInterfaceImpl* parameterInterface)
{
    _activeInterfaces.push_back(parameterInterface);
}

void EngineCore::removeActiveInterface(ParameterEventInterfaceImpl* parameterInterface)
{
    // Removes every entry with this pointer.
    _activeInterfaces.erase(
        std::remove(_activeInterfaces.begin(), _activeInterfaces.end(), parameterInterface),
        _activeInterfaces.end());
}

// Example: an event with NaN time scheduled while a pass delivers an event at 12.5 ms is stamped
// 12.5. Outside a pass, it takes _currentTime.
void EngineCore::scheduleEvent(EventVariant event)
{
    // An event without a usable time runs now. A NaN compares false with everything: it would
    // sort behind every event and stop the scan for due events there for good.
    if (!std::isfinite(getEventTime(event)))
        setEventTime(event, _dispatchCursor != nullptr ? getEventTime(*_dispatchCursor->current)
                                                       : _currentTime);

    if (_dispatchCursor == nullptr)
    {
        _pendingEvents.addEvent(std::move(event));
        return;
    }

    const MillisecondTime current = getEventTime(*_dispatchCursor->current);
    MillisecondTime time = getEventTime(event);

    // Example at 0.02 ms per sample: a clock delivered at 10.0 re-arms for 10.005. The backward
    // scan finds the earlier firing at 10.0 and moves the new one to 10.02.
    if (auto* clock = std::get_if<ClockEvent>(&event))
    {
        // A clock re-armed closer than one sample to an earlier firing of the
        // same clock moves to one sample after it, so a pass always ends.
        const double d = _msPerSample;
        if (time - current < d)
        {
            // Walks from the cursor down to index 0. The cursor's own slot was moved out, so its
            // event is read through current. The scan stops at the first event more than one
            // sample earlier than the new time.
            for (std::size_t i = _dispatchCursor->position + 1; i-- > 0;)
            {
                const EventVariant& earlier =
                    i == _dispatchCursor->position ? *_dispatchCursor->current : _dispatchList[i];
                const MillisecondTime earlierTime = getEventTime(earlier);
                if (time - earlierTime > d)
                    break;
                const auto* other = std::get_if<ClockEvent>(&earlier);
                if (other != nullptr && other->target == clock->target &&
                    other->clockId == clock->clockId)
                {
                    time = earlierTime + d;
                    break;
                }
            }
        }
    }

    // An event for a time already passed in this pass runs right after the one
    // being delivered; inserting it behind the cursor would lose it.
    if (time < current)
        time = current;
    setEventTime(event, time);

    // until is the end of the running pass. Later events wait in _pendingEvents for a later block.
    if (time <= _dispatchCursor->until)
    {
        // Upper bound over a list sorted up to the cursor and beyond: with
        // time >= current the insertion point lies after the cursor.
        auto position = std::upper_bound(
            _dispatchList.begin() + std::ptrdiff_t(_dispatchCursor->position) + 1,
            _dispatchList.end(), time,
            [](MillisecondTime t, const EventVariant& other) { return t < getEventTime(other); });
        _dispatchList.insert(position, std::move(event));
    }
    else
        _pendingEvents.addEvent(std::move(event));
}

void EngineCore::processEventsUntil(MillisecondTime time)
{
    // Passes do not nest; a nested request is covered by the running pass.
    if (_dispatchCursor != nullptr)
        return;

    // A request for a time already passed still delivers everything due now.
    const MillisecondTime until = std::max(_currentTime, time);

    // Collects the due prefix of the time-ordered pending list. The upper_bound insertion places
    // each event after any with the same time, so equal times keep their arrival order.
    auto due = _pendingEvents.begin();
    while (due != _pendingEvents.end() && getEventTime(*due) <= until)
        ++due;
    for (auto it = _pendingEvents.begin(); it != due; ++it)
    {
        const MillisecondTime t = getEventTime(*it);
        auto position = std::upper_bound(_dispatchList.begin(), _dispatchList.end(), t,
                                         [](MillisecondTime a, const EventVariant& other)
                                         { return a < getEventTime(other); });
        _dispatchList.insert(position, std::move(*it));
    }
    _pendingEvents.erase(_pendingEvents.begin(), due);

    PatcherInterface* patcher = _patcher.get();
    // One sender per pass, stamped with the time at the start of the pass.
    const PatcherEventSender sender(patcher, patcher, getCurrentTime());
    DispatchCursor cursor{this, until, 0, nullptr};

    // Clears the cursor and the list on every exit, including a throw, so no pointer to the local
    // cursor and no stale events remain.
    struct PassEnd
    {
        EngineCore& engine;
        ~PassEnd()
        {
            engine._dispatchCursor = nullptr;
            engine._dispatchList.clear();
        }
    } passEnd{*this};

    // Size is re-read each round, because delivery may insert events after the cursor.
    for (std::size_t i = 0; i < _dispatchList.size(); ++i)
    {
        // Delivered from a local: the receiver may schedule events, and an
        // insertion can move the list's storage. The moved-from slot keeps its
        // kind and time, which is all the loop guard reads.
        const EventVariant event = std::move(_dispatchList[i]);
        cursor.position = i;
        cursor.current = &event;
        _dispatchCursor = &cursor;

        // Preset events are handled by the engine itself. Startup notices go to the interfaces and
        // switch _applyingState, which stays raised from Begin to End.
        if (const auto* preset = std::get_if<PresetEvent>(&event))
            handlePresetEvent(*preset);
        else if (const auto* startup = std::get_if<StartupEvent>(&event))
        {
            pushOutgoingEventToInterfaces(event);
            _applyingState = startup->type == StartupEvent::Begin;
        }
        else
            sender.sendEvent(event);

        _dispatchCursor = nullptr;
    }
}

Index EngineCore::getProbingChannels(MessageTag outletId) const
{
    return _patcher->getProbingChannels(outletId);
}

void EngineCore::process(ConstSampleArray inputs, Index numInputs, SampleArray outputs,
                         Index numOutputs, Index sampleFrames,
                         const EventList<MidiEvent>* midiInput, EventList<MidiEvent>* midiOutput)
{
    // Null buffers turn into zero channels, so later code never indexes them.
    if (inputs == nullptr)
        numInputs = 0;
    if (outputs == nullptr)
        numOutputs = 0;

    const double sampleRate = _patcher->getSampleRate();
    // An unprepared patcher has no sample rate; keep the clock finite by
    // falling back to the engine's own sample duration.
    const MillisecondTime endTime = sampleRate > 0
                                        ? _currentTime + double(sampleFrames) * (1000 / sampleRate)
                                        : _currentTime + double(sampleFrames) * _msPerSample;

    // Advances the clock and detaches the host's MIDI list on every exit, so sendMidiEvent outside
    // a block never writes into a list that is no longer valid.
    struct BlockEnd
    {
        EngineCore& engine;
        MillisecondTime endTime;
        ~BlockEnd()
        {
            engine._midiOutput = nullptr;
            engine._currentTime = endTime;
        }
    } blockEnd{*this, endTime};

    // A patcher with a fixed vector size renders only blocks of exactly its maximum size. Any
    // other block size is answered with silence.
    const bool renderable =
        sampleFrames == _patcher->getMaxBlockSize() || !_patcher->hasFixedVectorSize();
    if (!renderable)
    {
        zeroChannels(outputs, 0, numOutputs, sampleFrames);
        return;
    }

    beginProcessDataRefs();

    if (midiInput != nullptr)
        for (MidiEvent midi : *midiInput)
        {
            // MIDI without a finite time is placed at the block start.
            if (!std::isfinite(midi.time))
                midi.time = _currentTime;
            _pendingEvents.addEvent(midi);
        }

    _midiOutput = midiOutput;

    // Queued parameter changes join the pending events before the pass, stamped no earlier than
    // the block start.
    for (auto* parameterInterface : _activeInterfaces)
        parameterInterface->drainIncomingQueueToEventList(_pendingEvents, _currentTime);

    processEventsUntil(endTime);

    // Channels are limited to what the patcher has, audio plus signal parameters. Host channels
    // above that are zeroed after rendering.
    const Index patcherInputs =
        std::min(numInputs, _patcher->getNumInputChannels() + _patcher->getNumSignalInParameters());
    const Index patcherOutputs = std::min(numOutputs, _patcher->getNumOutputChannels() +
                                                          _patcher->getNumSignalOutParameters());
    {
        // Raised only during the patcher's render, so that sendOutlet schedules outlets instead of
        // delivering them directly.
        _rendering = true;
        FlagReset renderingEnd(_rendering);
        _patcher->process(inputs, patcherInputs, outputs, patcherOutputs, sampleFrames);
    }
    zeroChannels(outputs, patcherOutputs, numOutputs, sampleFrames);

    for (auto* parameterInterface : _activeInterfaces)
    {
        parameterInterface->pushDirtyParameters(_currentTime);
        // A change made outside preset application is reported once to each interface, then the
        // flag is cleared.
        if (_presetTouchedFlag)
            parameterInterface->pushOutgoingEvent(
                PresetEvent{_currentTime, PresetEvent::PresetTouched, nullptr, nullptr});
        parameterInterface->notifyOutgoingEvents();
    }

    _presetTouchedFlag = false;
    endProcessDataRefs();
}

void EngineCore::applyPreset(MillisecondTime time, PatcherStateInterface& preset)
{
    // Raised for the whole application, so presetTouched is ignored and parameter changes go out
    // as plain events.
    _applyingState = true;
    FlagReset applyingEnd(_applyingState);
    pushOutgoingEventToInterfaces(PresetEvent{time, PresetEvent::SettingBegin, nullptr, nullptr});
    _patcher->setPreset(time, preset);
    pushOutgoingEventToInterfaces(PresetEvent{time, PresetEvent::SettingEnd, nullptr, nullptr});
}

void EngineCore::handlePresetEvent(const PresetEvent& event)
{
    switch (event.type)
    {
    case PresetEvent::SetPreset:
    {
        // A set request without a preset has nothing to apply.
        if (event.preset == nullptr)
            return;
        _applyingState = true;
        FlagReset applyingEnd(_applyingState);
        PresetEvent notice = event;
        notice.type = PresetEvent::SettingBegin;
        pushOutgoingEventToInterfaces(notice);
        _patcher->setPreset(event.time, *event.preset);
        notice.type = PresetEvent::SettingEnd;
        pushOutgoingEventToInterfaces(notice);
        break;
    }
    case PresetEvent::GetPreset:
    {
        // The captured state is built fresh and handed to the requester's callback inside the
        // pass.
        auto state = std::make_shared<PatcherState>();
        _patcher->getPreset(*state);
        // Without a callback this throws std::bad_function_call: the caller's error.
        event.callback(state);
        break;
    }
    default:
        break;
    }
}

void EngineCore::setPresetSync(std::unique_ptr<PatcherState> state)
{
    // A null state is ignored.
    if (state != nullptr)
        applyPreset(_currentTime, *state);
}

std::shared_ptr<PatcherState> EngineCore::getPresetSync()
{
    auto state = std::make_shared<PatcherState>();
    _patcher->getPreset(*state);
    return state;
}

void EngineCore::setScheduleCallback(ScheduleCallback callback)
{
    _scheduleCallback = std::move(callback);
}

void EngineCore::pushOutgoingEventToInterfaces(const EventVariant& event)
{
    for (auto* parameterInterface : _activeInterfaces)
        parameterInterface->pushOutgoingEvent(event);
}

void EngineCore::scheduleClockEvent(EventTarget* target, ClockId clockId, MillisecondTime time)
{
    // The callback learns of the time only after the event is queued.
    scheduleEvent(ClockEvent{clockId, time, 0, false, target});
    if (_scheduleCallback)
        _scheduleCallback(time);
}

void EngineCore::scheduleClockEventWithValue(EventTarget* target, ClockId clockId,
                                             MillisecondTime time, ParameterValue value)
{
    scheduleEvent(ClockEvent{clockId, time, value, true, target});
    if (_scheduleCallback)
        _scheduleCallback(time);
}

void EngineCore::flushClocks(EventTarget* target, ClockId clockId, bool matchValue,
                             ParameterValue value, bool execute)
{
    // Take the matching clocks out first and deliver them afterwards, so that
    // a delivered clock that re-arms itself is not flushed again.
    std::vector<EventVariant> batch;
    // Borrows the reusable buffer and returns it emptied on every exit. A flush started from a
    // delivered clock finds _flushScratch empty and works in a new vector of its own.
    batch.swap(_flushScratch);

    PatcherInterface* patcher = _patcher.get();
    const PatcherEventSender sender(patcher, patcher, getCurrentTime());
    auto deliverBatch = [&]()
    {
        if (execute)
            for (const EventVariant& event : batch)
                sender.sendEvent(event);
        batch.clear();
    };

    struct ScratchReturn
    {
        std::vector<EventVariant>& batch;
        std::vector<EventVariant>& scratch;
        ~ScratchReturn()
        {
            batch.clear();
            scratch.swap(batch);
        }
    } scratchReturn{batch, _flushScratch};

    // In place and stable: std::stable_partition would allocate a buffer.
    auto takeMatches = [&](std::vector<EventVariant>& events, std::size_t first)
    {
        std::size_t kept = first;
        for (std::size_t i = first; i < events.size(); ++i)
        {
            if (isMatchingClock(events[i], target, clockId, matchValue, value))
                batch.push_back(std::move(events[i]));
            else
            {
                if (kept != i)
                    events[kept] = std::move(events[i]);
                ++kept;
            }
        }
        events.erase(events.begin() + std::ptrdiff_t(kept), events.end());
    };

    // During a pass only events after the cursor are taken, because earlier ones were already
    // delivered. Matches from the dispatch list go out before pending ones.
    if (_dispatchCursor != nullptr)
    {
        takeMatches(_dispatchList, _dispatchCursor->position + 1);
        deliverBatch();
    }
    takeMatches(_pendingEvents, 0);
    deliverBatch();
}

void EngineCore::flushClockEvents(EventTarget* target, ClockId clockId, bool execute)
{
    flushClocks(target, clockId, false, 0, execute);
}

void EngineCore::flushClockEventsWithValue(EventTarget* target, ClockId clockId,
                                           ParameterValue value, bool execute)
{
    flushClocks(target, clockId, true, value, execute);
}

void EngineCore::sendMidiEvent(int port, int status, int data1, int data2, MillisecondTime time)
{
    Index length = 3;
    // Program change and channel pressure (mask 0xE0 equal to 0xC0), 0xF1 and 0xF3 take two bytes;
    // 0xF6 and 0xF8–0xFF take one; everything else takes three. For example, 0xD5 & 0xE0 is 0xC0,
    // so two bytes.
    if ((status & 0xE0) == 0xC0 || status == 0xF1 || status == 0xF3)
        length = 2;
    else if (status == 0xF6 || (status >= 0xF8 && status <= 0xFF))
        length = 1;

    MidiEvent event;
    // Never earlier than the block start.
    event.time = std::max(_currentTime, time);
    event.port = port;
    event.length = length;
    event.data[0] = static_cast<std::uint8_t>(status);
    event.data[1] = static_cast<std::uint8_t>(data1);
    event.data[2] = static_cast<std::uint8_t>(data2);

    if (_midiOutput != nullptr)
        _midiOutput->addEvent(event);
    pushOutgoingEventToInterfaces(event);
}

void EngineCore::sendMidiEventList(int port, const listbase& data, MillisecondTime time)
{
    const std::size_t count = data.size();
    // Split into messages of at most three bytes: seven values give lengths 3, 3 and 1.
    for (std::size_t first = 0; first < count; first += 3)
    {
        MidiEvent event;
        event.time = std::max(_currentTime, time);
        event.port = port;
        event.length = std::min<std::size_t>(3, count - first);
        for (std::size_t i = 0; i < event.length; ++i)
            event.data[i] = toMidiByte(data.data()[first + i]);

        if (_midiOutput != nullptr)
            _midiOutput->addEvent(event);
        pushOutgoingEventToInterfaces(event);
    }
}

void EngineCore::sendOutlet(EngineLink* sender, OutletIndex index, ParameterValue value,
                            SampleOffset sampleOffset)
{
    if (sender == nullptr)
        return;
    PatcherEventTarget* parent = sender->getPatcherEventTarget();
    // Outside rendering the parent receives the outlet at once; during rendering it becomes a
    // scheduled OutletEvent.
    if (!_rendering)
    {
        // The top patcher has no parent to receive its outlets.
        if (parent != nullptr)
            parent->processOutletAtCurrentTime(sender, index, value);
        return;
    }
    // Example: block size 64, offset 10, 48000 Hz gives 74 × 1000/48000 ≈ 1.54 ms after the block
    // start. With a full block and a non-negative offset, this lies at or after the block's end.
    const double frames = double(std::int64_t(_patcher->getMaxBlockSize())) + double(sampleOffset);
    OutletEvent event;
    event.time = _currentTime + frames * 1000 / _patcher->getSampleRate();
    event.sender = sender;
    event.outletIndex = index;
    event.value = value;
    event.target = parent;
    scheduleEvent(event);
}

void EngineCore::sendDataRefUpdated(DataRefIndex index)
{
    // During a pass the patcher updates the view at once, at the delivered event's time; otherwise
    // a notice is scheduled.
    if (_dispatchCursor != nullptr)
    {
        _patcher->processDataViewUpdate(index, getEventTime(*_dispatchCursor->current));
        return;
    }
    scheduleEvent(DataRefEvent{index, _currentTime, DataRefEvent::Updated,
                               _patcher->getPatcherEventTarget()});
}

void EngineCore::sendTempoEvent(double tempo)
{
    pushOutgoingEventToInterfaces(TempoEvent{_currentTime, tempo});
}

void EngineCore::sendTransportEvent(TransportState state)
{
    pushOutgoingEventToInterfaces(TransportEvent{_currentTime, state});
}

void EngineCore::sendBeatTimeEvent(double beatTime)
{
    pushOutgoingEventToInterfaces(BeatTimeEvent{_currentTime, beatTime});
}

void EngineCore::sendTimeSignatureEvent(int numerator, int denominator)
{
    pushOutgoingEventToInterfaces(TimeSignatureEvent{_currentTime, numerator, denominator});
}

void EngineCore::sendNumMessage(MessageTag tag, ObjectId objectId, double payload,
                                MillisecondTime time)
{
    pushOutgoingEventToInterfaces(MessageEvent{tag, objectId, time, MessageEvent::Number, payload,
                                               nullptr, _patcher->getPatcherEventTarget()});
}

void EngineCore::sendListMessage(MessageTag tag, ObjectId objectId, const listbase& payload,
                                 MillisecondTime time)
{
    pushOutgoingEventToInterfaces(MessageEvent{tag, objectId, time, MessageEvent::List, 0,
                                               std::make_shared<listbase>(payload),
                                               _patcher->getPatcherEventTarget()});
}

void EngineCore::sendBangMessage(MessageTag tag, ObjectId objectId, MillisecondTime time)
{
    pushOutgoingEventToInterfaces(MessageEvent{tag, objectId, time, MessageEvent::Bang, 0, nullptr,
                                               _patcher->getPatcherEventTarget()});
}

void EngineCore::notifyParameterValueChanged(ParameterIndex index, ParameterValue value,
                                             bool ignoreValue)
{
    ParameterEvent cause;
    // The parameter event being delivered counts as the cause. Otherwise the cause stays
    // default-constructed.
    if (_dispatchCursor != nullptr && !ignoreValue)
        if (const auto* parameter = std::get_if<ParameterEvent>(_dispatchCursor->current))
            cause = *parameter;

    for (auto* parameterInterface : _activeInterfaces)
    {
        // While state is applied, interfaces get a plain ParameterEvent instead of a change
        // notification.
        if (!_applyingState)
            parameterInterface->notifyParameterValueChanged(cause, index, value);
        else
            parameterInterface->pushOutgoingEvent(
                ParameterEvent{index, _currentTime, value, cause.source, nullptr});
    }
}

void EngineCore::scheduleParameterChange(ParameterIndex index, ParameterValue value,
                                         MillisecondTime delay)
{
    // The delay counts from the engine's current time.
    scheduleEvent(ParameterEvent{index, getCurrentTime() + delay, value, nullptr, nullptr});
}

void EngineCore::scheduleParameterBang(ParameterIndex index, MillisecondTime delay)
{
    scheduleEvent(ParameterBangEvent{index, getCurrentTime() + delay, nullptr});
}

void EngineCore::presetTouched()
{
    // Changes made while a preset or startup state is applied do not mark the preset touched.
    if (!_applyingState)
        _presetTouchedFlag = true;
}

} // namespace PatchEngine
