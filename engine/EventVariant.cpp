/*
 * Reads and writes the time and the target of whichever record the variant holds, each by visiting
 * the active alternative. EmptyEvent carries neither field, so it reads as time 0, ignores writes
 * and reports no target.
 */
#include "engine/EventVariant.h"

#include "engine/PatcherInterface.h"

#include <type_traits>

namespace PatchEngine
{

MillisecondTime getEventTime(const EventVariant& event)
{
    return std::visit(
        [](const auto& e) -> MillisecondTime
        {
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, EmptyEvent>)
                return 0;
            else
                return e.time;
        },
        event);
}

// Setting a time on an EmptyEvent changes nothing, so a later getEventTime still returns 0.
void setEventTime(EventVariant& event, MillisecondTime time)
{
    std::visit(
        [time](auto& e)
        {
            if constexpr (!std::is_same_v<std::decay_t<decltype(e)>, EmptyEvent>)
                e.time = time;
        },
        event);
}

namespace
{
// With this detection idiom the specialisation below wins only when T has a member named target,
// so getEventTarget needs no list of event kinds.
template <typename T, typename = void>
struct HasTarget : std::false_type
{
};

template <typename T>
struct HasTarget<T, std::void_t<decltype(std::declval<T&>().target)>> : std::true_type
{
};
} // namespace

EventTarget* getEventTarget(const EventVariant& event)
{
    return std::visit(
        [](const auto& e) -> EventTarget*
        {
            if constexpr (HasTarget<std::decay_t<decltype(e)>>::value)
                return e.target;
            else
                return nullptr;
        },
        event);
}

} // namespace PatchEngine
