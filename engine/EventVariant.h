/*
 * Defines the timed event records the engine queues, sorts and delivers, plus EventVariant, which
 * holds any one of them by value. Every record except EmptyEvent has a millisecond time, and many
 * name a receiver through a target pointer of type EventTarget or PatcherEventTarget. The
 * out-of-line helpers visit the variant to read those fields uniformly, while the inline MidiEvent
 * overloads serve lists of bare MIDI records.
 */
#pragma once

// The engine's event records and the tagged union that carries them. The
// alternative order is fixed: code that switches on index() relies on it.

#include "engine/Types.h"

#include <functional>
#include <memory>
#include <variant>

namespace PatchEngine
{

class EventTarget;
class PatcherEventTarget;
class EngineLink;
class ParameterInterface;
class PatcherState;

struct EmptyEvent
{
};

struct ClockEvent
{
    ClockId clockId = 0;
    MillisecondTime time = 0;
    double value = 0;
    // hasValue separates a clock scheduled with a value from one scheduled without, since 0 is
    // also a real value.
    bool hasValue = false;
    EventTarget* target = nullptr;
};

struct DataRefEvent
{
    enum Type : std::int32_t
    {
        Updated = 1
    };

    DataRefIndex index = 0;
    MillisecondTime time = 0;
    std::int32_t type = Updated;
    PatcherEventTarget* target = nullptr;
};

struct MidiEvent
{
    MillisecondTime time = 0;
    std::int32_t port = 0;
    // length counts the used bytes of data, which holds one short message: a status byte followed
    // by up to two data bytes.
    Index length = 0;
    std::uint8_t data[3] = {0, 0, 0};
    EventTarget* target = nullptr;
};

struct OutletEvent
{
    MillisecondTime time = 0;
    EngineLink* sender = nullptr;
    OutletIndex outletIndex = 0;
    double value = 0;
    PatcherEventTarget* target = nullptr;
};

struct ParameterEvent
{
    // Defaults to INVALID_INDEX, so a default-built event names no parameter.
    ParameterIndex index = INVALID_INDEX;
    MillisecondTime time = 0;
    ParameterValue value = 0;
    ParameterInterface* source = nullptr;
    PatcherEventTarget* target = nullptr;
};

struct UniversalEvent
{
    MillisecondTime time = 0;
    PatcherEventTarget* target = nullptr;
};

struct MessageEvent
{
    enum Type : std::int32_t
    {
        Number = 0,
        List = 1,
        Bang = 2
    };

    MessageTag tag = 0;
    ObjectId objectId = 0;
    MillisecondTime time = 0;
    // type picks the payload: numValue for Number, list for List, and neither for Bang. list is
    // shared, so copying the event does not copy the list.
    std::int32_t type = Number;
    double numValue = 0;
    std::shared_ptr<listbase> list;
    PatcherEventTarget* target = nullptr;
};

using PresetPtr = std::shared_ptr<PatcherState>;
using ConstPresetPtr = std::shared_ptr<const PatcherState>;
using PresetCallback = std::function<void(ConstPresetPtr)>;

struct PresetEvent
{
    enum Type : std::int32_t
    {
        SetPreset = 0,
        PresetTouched = 1,
        GetPreset = 2,
        SettingBegin = 3,
        SettingEnd = 4
    };

    MillisecondTime time = 0;
    std::int32_t type = SetPreset;
    // preset is shared, so queued copies of the event refer to one state. callback receives a
    // const pointer, so a receiver can read that state but not change it.
    PresetPtr preset;
    PresetCallback callback;
};

struct TempoEvent
{
    MillisecondTime time = 0;
    double tempo = 0;
};

struct TransportEvent
{
    MillisecondTime time = 0;
    TransportState state = TransportState::Stopped;
};

struct BeatTimeEvent
{
    MillisecondTime time = 0;
    double beatTime = 0;
};

struct TimeSignatureEvent
{
    MillisecondTime time = 0;
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
};

struct StartupEvent
{
    enum Type : std::int32_t
    {
        Begin = 0,
        End = 1
    };

    MillisecondTime time = 0;
    std::int32_t type = Begin;
};

struct ParameterBangEvent
{
    ParameterIndex index = INVALID_INDEX;
    MillisecondTime time = 0;
    PatcherEventTarget* target = nullptr;
};

struct BBUEvent
{
    MillisecondTime time = 0;
    double bars = 0;
    double beats = 0;
    double units = 0;
};

using EventVariant =
    std::variant<EmptyEvent, ClockEvent, DataRefEvent, MidiEvent, OutletEvent, ParameterEvent,
                 UniversalEvent, MessageEvent, PresetEvent, TempoEvent, TransportEvent,
                 BeatTimeEvent, TimeSignatureEvent, StartupEvent, ParameterBangEvent, BBUEvent>;

// Time of an event; an EmptyEvent reads as 0. A valueless variant throws
// std::bad_variant_access.
MillisecondTime getEventTime(const EventVariant& event);
void setEventTime(EventVariant& event, MillisecondTime time);

// These bare MidiEvent overloads let EventList<MidiEvent> sort by time without wrapping each
// record in the variant.
inline MillisecondTime getEventTime(const MidiEvent& event)
{
    return event.time;
}
inline void setEventTime(MidiEvent& event, MillisecondTime time)
{
    event.time = time;
}

// The receiver stored in the event, or null for kinds without a target field
// and for events aimed at the top patcher.
EventTarget* getEventTarget(const EventVariant& event);

// True only for kinds that have a target field, and only when that field is set.
inline bool hasEventTarget(const EventVariant& event)
{
    return getEventTarget(event) != nullptr;
}

} // namespace PatchEngine
