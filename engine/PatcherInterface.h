/*
 * Declares the abstract layers between the engine and a patcher: parameter access, then port and
 * channel counts, then audio processing, then event reception. PatcherInterface combines these
 * with the engine link and probing. Events reach a patcher through PatcherEventTarget, and the
 * patcher calls back into its host through EngineInterface, found via EngineLink.
 * ParameterEventInterface adds event scheduling to parameter access. Most base destructors are
 * protected and non-virtual, so only PatcherInterface, EngineInterface and ParameterEventInterface
 * may be deleted through a base pointer.
 */
#pragma once

// The interfaces between the engine and a patcher. The virtual operations are
// declared in a fixed order; do not reorder them.

#include "engine/EventVariant.h"
#include "engine/Types.h"

#include <functional>

namespace PatchEngine
{

// Forward declarations suffice, as these types are used here only through pointers and references.
class PatcherStateInterface;
class DataRef;
class EngineInterface;

// Common base of every patcher, through BaseInterface, and of ParameterEventInterface.
class ParameterInterface
{
public:
    virtual Index getNumParameters() const = 0;
    virtual const char* getParameterName(ParameterIndex index) const = 0;
    virtual const char* getParameterId(ParameterIndex index) const = 0;
    virtual void getParameterInfo(ParameterIndex index, ParameterInfo* info) const = 0;
    virtual ParameterValue getParameterValue(ParameterIndex index) = 0;
    virtual void setParameterValue(ParameterIndex index, ParameterValue value,
                                   MillisecondTime time) = 0;

    // Converts the current plain value, so an override of getParameterValue also changes this
    // result.
    virtual ParameterValue getParameterNormalized(ParameterIndex index)
    {
        return convertToNormalizedParameterValue(index, getParameterValue(index));
    }

    // Converts first and then goes through setParameterValue, so an override's own handling, such
    // as dropping NaN, still applies.
    virtual void setParameterValueNormalized(ParameterIndex index, ParameterValue normalizedValue,
                                             MillisecondTime time)
    {
        setParameterValue(index, convertFromNormalizedParameterValue(index, normalizedValue), time);
    }

    virtual ParameterValue convertToNormalizedParameterValue(ParameterIndex index,
                                                             ParameterValue value) const = 0;
    virtual ParameterValue
    convertFromNormalizedParameterValue(ParameterIndex index,
                                        ParameterValue normalizedValue) const = 0;
    virtual ParameterValue constrainParameterValue(ParameterIndex index,
                                                   ParameterValue value) const = 0;

protected:
    // Protected and non-virtual, so an object cannot be deleted through a ParameterInterface
    // pointer.
    ~ParameterInterface() = default;
};

class BaseInterface : public ParameterInterface
{
public:
    // Does nothing by default; the stateful overload in PatcherInterface falls back to it.
    virtual void initialize() {}
    virtual Index getNumMidiInputPorts() const = 0;
    virtual Index getNumMidiOutputPorts() const = 0;
    virtual Index getNumInputChannels() const = 0;
    virtual Index getNumOutputChannels() const = 0;

protected:
    ~BaseInterface() = default;
};

class ProcessInterface : public BaseInterface
{
public:
    virtual void prepareToProcess(double sampleRate, Index maxBlockSize, bool force = false) = 0;
    virtual void process(ConstSampleArray inputs, Index numInputs, SampleArray outputs,
                         Index numOutputs, Index sampleFrames) = 0;

protected:
    ~ProcessInterface() = default;
};

// The minimal receiver; PatcherEventSender sends MIDI and clock events to an event's own target or
// its default target of this type.
class EventTarget
{
public:
    virtual void processMidiEvent(MillisecondTime time, int port, ConstByteArray data,
                                  Index length) = 0;
    virtual void processClockEvent(MillisecondTime time, ClockId clockId, bool hasValue,
                                   ParameterValue value) = 0;

protected:
    ~EventTarget() = default;
};

// Receives every other kind of event that PatcherEventSender delivers. The tempo, transport, beat
// time, time signature and BBU handlers do nothing by default, so a patcher overrides only those
// it uses.
class PatcherEventTarget : public EventTarget
{
public:
    virtual void processNormalizedParameterEvent(ParameterIndex index,
                                                 ParameterValue normalizedValue,
                                                 MillisecondTime time) = 0;
    virtual void processParameterEvent(ParameterIndex index, ParameterValue value,
                                       MillisecondTime time) = 0;
    virtual void processOutletEvent(EngineLink* sender, OutletIndex index, ParameterValue value,
                                    MillisecondTime time) = 0;
    virtual void processOutletAtCurrentTime(EngineLink* sender, OutletIndex index,
                                            ParameterValue value) = 0;
    virtual void processDataViewUpdate(DataRefIndex index, MillisecondTime time) = 0;
    virtual void processNumMessage(MessageTag tag, ObjectId objectId, MillisecondTime time,
                                   double payload) = 0;
    virtual void processListMessage(MessageTag tag, ObjectId objectId, MillisecondTime time,
                                    const listbase& payload) = 0;
    virtual void processBangMessage(MessageTag tag, ObjectId objectId, MillisecondTime time) = 0;
    virtual void processTempoEvent(MillisecondTime, double) {}
    virtual void processTransportEvent(MillisecondTime, TransportState) {}
    virtual void processBeatTimeEvent(MillisecondTime, double) {}
    virtual void processTimeSignatureEvent(MillisecondTime, int, int) {}
    virtual void processBBUEvent(MillisecondTime, double, double, double) {}
    virtual void processParameterBangEvent(ParameterIndex index, MillisecondTime time) = 0;

protected:
    ~PatcherEventTarget() = default;
};

// A patcher's link to its engine and to the patcher that owns it (null for
// the top patcher). The engine fills both at installation.
class EngineLink
{
public:
    // Virtual, so a patcher may supply its engine another way; the default returns the pointer
    // stored by setEngineAndPatcher.
    virtual EngineInterface* getEngine() const { return _engineAddress; }

    // Returns the stored parent patcher, not this object.
    PatcherEventTarget* getPatcherEventTarget() const { return _parentPatcher; }

    // Until this is called, both pointers are null.
    void setEngineAndPatcher(EngineInterface* engine, PatcherEventTarget* parentPatcher)
    {
        _engineAddress = engine;
        _parentPatcher = parentPatcher;
    }

protected:
    ~EngineLink() = default;

    EngineInterface* _engineAddress = nullptr;
    PatcherEventTarget* _parentPatcher = nullptr;
};

// By default, no outlet reports any probing channels.
class ProbingInterface
{
public:
    virtual Index getProbingChannels(MessageTag /*outletId*/) const { return 0; }

protected:
    ~ProbingInterface() = default;
};

class PatcherInterface : public ProcessInterface,
                         public PatcherEventTarget,
                         public EngineLink,
                         public ProbingInterface
{
public:
    using BaseInterface::initialize;

    // Public and virtual, unlike its bases, so a patcher can be deleted through this type.
    virtual ~PatcherInterface() = default;
    // PatcherInterfaceImpl implements this as delete this, so such a patcher must come from new
    // and must not be used afterwards.
    virtual void destroy() = 0;
    virtual void dump() {}
    virtual void getState(PatcherStateInterface& state) = 0;
    // Ignores the state by default and calls the plain initialize, which the using-declaration
    // keeps visible beside this overload.
    virtual void initialize(PatcherStateInterface& /*state*/) { initialize(); }
    // Preset get and set do nothing by default, so a patcher without preset support needs no
    // override.
    virtual void getPreset(PatcherStateInterface& /*preset*/) {}
    virtual void setPreset(MillisecondTime /*time*/, PatcherStateInterface& /*preset*/) {}
    virtual Index getNumDataRefs() const = 0;
    virtual DataRef* getDataRef(DataRefIndex index) = 0;
    virtual Index getNumSignalInParameters() const = 0;
    virtual Index getNumSignalOutParameters() const = 0;
    virtual const char* resolveTag(MessageTag tag) const = 0;
    virtual Index getNumMessages() const = 0;
    // Without an override, every index yields the shared NullMessageInfo.
    virtual const MessageInfo& getMessageInfo(Index /*index*/) const { return NullMessageInfo; }
    virtual Index getMaxBlockSize() const = 0;
    virtual double getSampleRate() const = 0;
    virtual bool hasFixedVectorSize() const = 0;
    virtual MillisecondTime getPatcherTime() const = 0;
    virtual void sendParameter(ParameterIndex /*index*/, bool /*ignoreValue*/) {}

    // The poly variants ignore the voice array by default and act on this patcher's own parameter.
    virtual ParameterValue getPolyParameterValue(PatcherInterface** /*voices*/,
                                                 ParameterIndex index)
    {
        return getParameterValue(index);
    }

    virtual void setPolyParameterValue(PatcherInterface** /*voices*/, ParameterIndex index,
                                       ParameterValue value, MillisecondTime time)
    {
        setParameterValue(index, value, time);
    }
};

// Concrete base of every patcher.
class PatcherInterfaceImpl : public PatcherInterface
{
public:
    // The object must come from new and must not be touched once destroy returns.
    void destroy() override { delete this; }
};

// What a patcher may call on the engine that hosts it.
class EngineInterface
{
public:
    virtual void scheduleClockEvent(EventTarget* target, ClockId clockId, MillisecondTime time) = 0;
    virtual void scheduleClockEventWithValue(EventTarget* target, ClockId clockId,
                                             MillisecondTime time, ParameterValue value) = 0;
    virtual void flushClockEvents(EventTarget* target, ClockId clockId, bool execute) = 0;
    virtual void flushClockEventsWithValue(EventTarget* target, ClockId clockId,
                                           ParameterValue value, bool execute) = 0;
    virtual void sendMidiEvent(int port, int status, int data1, int data2,
                               MillisecondTime time) = 0;
    virtual void sendMidiEventList(int port, const listbase& data, MillisecondTime time) = 0;
    // Outlets are timed by a sample offset, while the message and MIDI sends take a millisecond
    // time.
    virtual void sendOutlet(EngineLink* sender, OutletIndex index, ParameterValue value,
                            SampleOffset sampleOffset) = 0;
    virtual void sendDataRefUpdated(DataRefIndex index) = 0;
    virtual void sendTempoEvent(double tempo) = 0;
    virtual void sendTransportEvent(TransportState state) = 0;
    virtual void sendBeatTimeEvent(double beatTime) = 0;
    virtual void sendTimeSignatureEvent(int numerator, int denominator) = 0;
    virtual void sendNumMessage(MessageTag tag, ObjectId objectId, double payload,
                                MillisecondTime time) = 0;
    virtual void sendListMessage(MessageTag tag, ObjectId objectId, const listbase& payload,
                                 MillisecondTime time) = 0;
    virtual void sendBangMessage(MessageTag tag, ObjectId objectId, MillisecondTime time) = 0;
    virtual void notifyParameterValueChanged(ParameterIndex index, ParameterValue value,
                                             bool ignoreValue) = 0;
    // Parameter changes and bangs take a delay argument instead of the time that the send methods
    // take.
    virtual void scheduleParameterChange(ParameterIndex index, ParameterValue value,
                                         MillisecondTime delay) = 0;
    virtual void scheduleParameterBang(ParameterIndex index, MillisecondTime delay) = 0;
    virtual void updatePatcherEventTarget(const EventTarget* oldTarget,
                                          PatcherEventTarget* newTarget) = 0;
    virtual void rescheduleEventTarget(const EventTarget* target) = 0;
    virtual MillisecondTime getCurrentTime() = 0;
    virtual void presetTouched() = 0;
    virtual ~EngineInterface() = default;
};

// Parameter access plus event scheduling: the engine itself and the parameter
// interfaces handed to outside code.
class ParameterEventInterface : public ParameterInterface
{
public:
    // The values are given explicitly, so each kind keeps its number even if entries are added or
    // reordered.
    enum Type
    {
        AsyncSingleProducer = 0,
        AsyncMultiProducer = 1,
        Sync = 2,
        Trigger = 3
    };

    using ScheduleCallback = std::function<void(MillisecondTime)>;

    virtual ~ParameterEventInterface() = default;
    // Takes the variant by value, so an implementation can move it onward, as
    // ParameterInterfaceSync does into the engine.
    virtual void scheduleEvent(EventVariant event) = 0;
    // Ignored by default; ParameterInterfaceTrigger passes it on to the engine.
    virtual void setScheduleCallback(ScheduleCallback /*callback*/) {}
    // ParameterInterfaceSync implements this as a no-op, since it has no outgoing queue to drain.
    virtual void drainEvents() = 0;
};

} // namespace PatchEngine
