#pragma once

// The receiver of a parameter interface's outgoing events, supplied by the code that
// creates the interface.

#include "engine/EventVariant.h"

namespace PatchEngine
{

class ParameterEventInterface;

class EventHandler
{
public:
    virtual ~EventHandler() = default;

    // Outgoing events wait in the interface's queue; the handler's thread may call
    // drainEvents() on the interface to receive them.
    virtual void eventsAvailable() {}
    virtual void onParameterEvent(const ParameterEvent&) {}
    virtual void onMidiEvent(const MidiEvent&) {}
    virtual void onMessageEvent(const MessageEvent&) {}
    virtual void onPresetEvent(const PresetEvent&) {}
    virtual void onTempoEvent(const TempoEvent&) {}
    virtual void onTransportEvent(const TransportEvent&) {}
    virtual void onBeatTimeEvent(const BeatTimeEvent&) {}
    virtual void onTimeSignatureEvent(const TimeSignatureEvent&) {}
    virtual void onStartupEvent(const StartupEvent&) {}
    virtual void onBBUEvent(const BBUEvent&) {}

    // Set by the engine when it creates an interface for this handler.
    void linkParameterInterface(ParameterEventInterface* interface)
    {
        parameterInterface = interface;
    }
    ParameterEventInterface* getParameterInterface() const { return parameterInterface; }

protected:
    ParameterEventInterface* parameterInterface = nullptr;
};

// Hands one outgoing event to the handler operation of its kind. Kinds without an
// operation (clock, data, outlet, universal, parameter-bang and empty events) are ignored.
void deliverToHandler(EventHandler& handler, const EventVariant& event);

} // namespace PatchEngine
