/*
 * Routes one outgoing event to the EventHandler operation for its kind. std::visit opens the
 * variant, and a compile-time chain of type tests picks at most one virtual call for each
 * alternative.
 */
#include "engine/EventHandler.h"

#include <type_traits>

namespace PatchEngine
{

void deliverToHandler(EventHandler& handler, const EventVariant& event)
{
    std::visit(
        [&handler](const auto& e)
        {
            using Kind = std::decay_t<decltype(e)>;
            // Kind is the decayed type of the visited alternative, so it compares equal to the
            // plain record structs despite the const reference. Because every test is if
            // constexpr, each alternative compiles only its matching call, and a kind with no
            // branch gets an empty body.
            if constexpr (std::is_same_v<Kind, ParameterEvent>)
                handler.onParameterEvent(e);
            else if constexpr (std::is_same_v<Kind, MidiEvent>)
                handler.onMidiEvent(e);
            else if constexpr (std::is_same_v<Kind, MessageEvent>)
                handler.onMessageEvent(e);
            else if constexpr (std::is_same_v<Kind, PresetEvent>)
                handler.onPresetEvent(e);
            else if constexpr (std::is_same_v<Kind, TempoEvent>)
                handler.onTempoEvent(e);
            else if constexpr (std::is_same_v<Kind, TransportEvent>)
                handler.onTransportEvent(e);
            else if constexpr (std::is_same_v<Kind, BeatTimeEvent>)
                handler.onBeatTimeEvent(e);
            else if constexpr (std::is_same_v<Kind, TimeSignatureEvent>)
                handler.onTimeSignatureEvent(e);
            else if constexpr (std::is_same_v<Kind, StartupEvent>)
                handler.onStartupEvent(e);
            else if constexpr (std::is_same_v<Kind, BBUEvent>)
                handler.onBBUEvent(e);
        },
        event);
}

} // namespace PatchEngine
