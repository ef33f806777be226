/*
 * Routes each event kind in the variant to its matching call on a target, chosen at compile time
 * by std::visit. Clock and MIDI events go to their own target, else to the sender's event target.
 * Data-ref, outlet, parameter, message and parameter bang events go to their own target if set,
 * else to the patcher target. The remaining kinds go to the patcher target only. Every delivered
 * time passes through correctTime first. Empty, universal, preset and startup events are never
 * delivered here.
 */
#include "engine/PatcherEventSender.h"

#include <type_traits>

namespace PatchEngine
{

namespace
{
// Depends on the type, so the static_assert fires only when an event kind reaches the last branch,
// not on every instantiation.
template <typename>
constexpr bool alwaysFalse = false;
}

void PatcherEventSender::sendEvent(const EventVariant& event) const
{
    std::visit(
        [this](const auto& e)
        {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ClockEvent>)
            {
                // With no target of its own and no default event target, the clock event is
                // dropped.
                EventTarget* target = e.target != nullptr ? e.target : _eventTarget;
                if (target != nullptr)
                    target->processClockEvent(correctTime(e.time), e.clockId, e.hasValue, e.value);
            }
            else if constexpr (std::is_same_v<T, MidiEvent>)
            {
                // Same fallback as for clock events; a MIDI event with neither target is dropped.
                EventTarget* target = e.target != nullptr ? e.target : _eventTarget;
                if (target != nullptr)
                    target->processMidiEvent(correctTime(e.time), e.port, e.data, e.length);
            }
            else if constexpr (std::is_same_v<T, EmptyEvent> || std::is_same_v<T, UniversalEvent> ||
                               std::is_same_v<T, PresetEvent> || std::is_same_v<T, StartupEvent>)
            {
            }
            else
            {
                // Tempo, transport, beat time, time signature and BBU events take no per-event
                // target and always go to the patcher target.
                PatcherEventTarget* target = _patcherTarget;
                if constexpr (std::is_same_v<T, DataRefEvent> || std::is_same_v<T, OutletEvent> ||
                              std::is_same_v<T, ParameterEvent> ||
                              std::is_same_v<T, MessageEvent> ||
                              std::is_same_v<T, ParameterBangEvent>)
                {
                    if (e.target != nullptr)
                        target = e.target;
                }
                // A null target drops the event before its time is corrected.
                if (target == nullptr)
                    return;
                const MillisecondTime t = correctTime(e.time);

                if constexpr (std::is_same_v<T, DataRefEvent>)
                {
                    // Only Updated data-ref events are delivered; any other type is ignored.
                    if (e.type == DataRefEvent::Updated)
                        target->processDataViewUpdate(e.index, t);
                }
                else if constexpr (std::is_same_v<T, OutletEvent>)
                    target->processOutletEvent(e.sender, e.outletIndex, e.value, t);
                else if constexpr (std::is_same_v<T, ParameterEvent>)
                    target->processParameterEvent(e.index, e.value, t);
                else if constexpr (std::is_same_v<T, MessageEvent>)
                {
                    switch (e.type)
                    {
                    case MessageEvent::Number:
                        target->processNumMessage(e.tag, e.objectId, t, e.numValue);
                        break;
                    case MessageEvent::List:
                    {
                        // Hold our own share so the list outlives anything the
                        // receiver does to the event lists.
                        const std::shared_ptr<listbase> payload = e.list;
                        // A list message without a payload delivers an empty list instead.
                        if (payload != nullptr)
                            target->processListMessage(e.tag, e.objectId, t, *payload);
                        else
                            target->processListMessage(e.tag, e.objectId, t, listbase());
                        break;
                    }
                    case MessageEvent::Bang:
                        target->processBangMessage(e.tag, e.objectId, t);
                        break;
                    // Message types other than number, list and bang are dropped.
                    default:
                        break;
                    }
                }
                else if constexpr (std::is_same_v<T, TempoEvent>)
                    target->processTempoEvent(t, e.tempo);
                else if constexpr (std::is_same_v<T, TransportEvent>)
                    target->processTransportEvent(t, e.state);
                else if constexpr (std::is_same_v<T, BeatTimeEvent>)
                    target->processBeatTimeEvent(t, e.beatTime);
                else if constexpr (std::is_same_v<T, TimeSignatureEvent>)
                    target->processTimeSignatureEvent(t, e.numerator, e.denominator);
                else if constexpr (std::is_same_v<T, ParameterBangEvent>)
                    target->processParameterBangEvent(e.index, t);
                else if constexpr (std::is_same_v<T, BBUEvent>)
                    target->processBBUEvent(t, e.bars, e.beats, e.units);
                else
                    static_assert(alwaysFalse<T>, "every event kind needs a delivery rule");
            }
        },
        event);
}

} // namespace PatchEngine
