#pragma once

#include "engine/ForwardedParameterQueries.h"

// The scheduler and block driver that hosts one patcher: the engine clock,
// the time-sorted pending events, dispatch of everything due before a block,
// rendering, and hand-over of outgoing information to parameter interfaces.

#include "engine/EventList.h"
#include "engine/EventVariant.h"
#include "engine/PatcherInterface.h"
#include "engine/Types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace PatchEngine
{

class ParameterEventInterfaceImpl;
class EventHandler;
class PatcherState;
class PatcherStateInterface;

// Told after a patcher installation.
class PatcherChangedHandler
{
public:
    virtual ~PatcherChangedHandler() = default;
    virtual void patcherChanged() = 0;
};

class EngineCore : public EngineInterface,
                   public ForwardedParameterQueries<EngineCore, ParameterEventInterface>
{
public:
    // The duration of one sample before the first preparation (1000 / 44100).
    static constexpr double defaultMsPerSample = 0.02267573696;

    EngineCore();
    ~EngineCore() override;
    EngineCore(const EngineCore&) = delete;
    EngineCore& operator=(const EngineCore&) = delete;

    PatcherInterface* getPatcher() const { return _patcher.get(); }
    virtual bool prepareToProcess(double sampleRate, Index maxBlockSize, bool force = false);

    // Parameter queries forward to the patcher; setting a value on the engine
    // itself does nothing (values change through a parameter interface).
    ParameterValue getParameterValue(ParameterIndex index) override;
    void setParameterValue(ParameterIndex index, ParameterValue value,
                           MillisecondTime time) override;
    // The installed patcher answers the parameter queries.
    const ParameterInterface& parameterSource() const { return *_patcher; }

    // Installs `patcher` (a NullPatcher when null) and returns true. Events
    // aimed at objects of the old patcher are dropped.
    virtual bool setPatcher(UniquePtr<PatcherInterface> patcher);
    virtual Index InitialActiveParameterInterfaces() { return 4; }
    // Sync and Trigger interfaces; the queued kinds need an Engine.
    virtual std::unique_ptr<ParameterEventInterface>
    createParameterInterface(ParameterEventInterface::Type type, EventHandler* handler);

    void scheduleEvent(EventVariant event) override;
    Index getProbingChannels(MessageTag outletId) const;

    virtual void process(ConstSampleArray inputs, Index numInputs, SampleArray outputs,
                         Index numOutputs, Index sampleFrames,
                         const EventList<MidiEvent>* midiInput = nullptr,
                         EventList<MidiEvent>* midiOutput = nullptr);

    virtual void setPresetSync(std::unique_ptr<PatcherState> state);
    virtual std::shared_ptr<PatcherState> getPresetSync();
    virtual void beginProcessDataRefs() {}
    virtual void endProcessDataRefs() {}
    void setScheduleCallback(ScheduleCallback callback) override;
    void drainEvents() override {}

    // Dispatches every pending event due up to `time` (or the current time,
    // whichever is later) to the patcher without rendering.
    void processEventsUntil(MillisecondTime time);
    bool isDispatching() const { return _dispatchCursor != nullptr; }
    void handlePresetEvent(const PresetEvent& event);

    // The parameter of that identifier, or INVALID_INDEX.
    ParameterIndex getParameterIndexForID(const std::string& id) const;
    double getMsPerSample() const { return _msPerSample; }
    void setPatcherChangedHandler(PatcherChangedHandler* handler)
    {
        _patcherChangedHandler = handler;
    }

    void addActiveInterface(ParameterEventInterfaceImpl* parameterInterface);
    // Removes every occurrence, keeping the order of the rest.
    void removeActiveInterface(ParameterEventInterfaceImpl* parameterInterface);
    const std::vector<ParameterEventInterfaceImpl*>& getActiveInterfaces() const
    {
        return _activeInterfaces;
    }
    const EventList<EventVariant>& getPendingEvents() const { return _pendingEvents; }

    // EngineInterface
    void scheduleClockEvent(EventTarget* target, ClockId clockId, MillisecondTime time) override;
    void scheduleClockEventWithValue(EventTarget* target, ClockId clockId, MillisecondTime time,
                                     ParameterValue value) override;
    void flushClockEvents(EventTarget* target, ClockId clockId, bool execute) override;
    void flushClockEventsWithValue(EventTarget* target, ClockId clockId, ParameterValue value,
                                   bool execute) override;
    void sendMidiEvent(int port, int status, int data1, int data2, MillisecondTime time) override;
    void sendMidiEventList(int port, const listbase& data, MillisecondTime time) override;
    void sendOutlet(EngineLink* sender, OutletIndex index, ParameterValue value,
                    SampleOffset sampleOffset) override;
    void sendDataRefUpdated(DataRefIndex index) override;
    void sendTempoEvent(double tempo) override;
    void sendTransportEvent(TransportState state) override;
    void sendBeatTimeEvent(double beatTime) override;
    void sendTimeSignatureEvent(int numerator, int denominator) override;
    void sendNumMessage(MessageTag tag, ObjectId objectId, double payload,
                        MillisecondTime time) override;
    void sendListMessage(MessageTag tag, ObjectId objectId, const listbase& payload,
                         MillisecondTime time) override;
    void sendBangMessage(MessageTag tag, ObjectId objectId, MillisecondTime time) override;
    void notifyParameterValueChanged(ParameterIndex index, ParameterValue value,
                                     bool ignoreValue) override;
    void scheduleParameterChange(ParameterIndex index, ParameterValue value,
                                 MillisecondTime delay) override;
    void scheduleParameterBang(ParameterIndex index, MillisecondTime delay) override;
    void updatePatcherEventTarget(const EventTarget*, PatcherEventTarget*) override {}
    void rescheduleEventTarget(const EventTarget*) override {}
    MillisecondTime getCurrentTime() override { return _currentTime; }
    void presetTouched() override;

protected:
    // The running pass: its end time, the index of the event being delivered
    // in the dispatch list, and that event.
    struct DispatchCursor
    {
        EngineCore* engine;
        MillisecondTime until;
        std::size_t position;
        const EventVariant* current;
    };

    void pushOutgoingEventToInterfaces(const EventVariant& event);
    void applyPreset(MillisecondTime time, PatcherStateInterface& preset);
    void rebuildParameterIndexById();
    void flushClocks(EventTarget* target, ClockId clockId, bool matchValue, ParameterValue value,
                     bool execute);

    UniquePtr<PatcherInterface> _patcher;
    MillisecondTime _currentTime = 0;
    std::vector<EventVariant> _dispatchList;
    EventList<EventVariant> _pendingEvents;
    bool _rendering = false;
    std::vector<ParameterEventInterfaceImpl*> _activeInterfaces;
    PatcherChangedHandler* _patcherChangedHandler = nullptr;
    std::map<std::string, ParameterIndex> _parameterIndexById;
    double _msPerSample = defaultMsPerSample;
    DispatchCursor* _dispatchCursor = nullptr;
    bool _applyingState = false;
    EventList<MidiEvent>* _midiOutput = nullptr;
    ScheduleCallback _scheduleCallback;
    bool _presetTouchedFlag = false;
    // Room for the clocks taken out by one flush before they are delivered.
    std::vector<EventVariant> _flushScratch;
};

} // namespace PatchEngine
