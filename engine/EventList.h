#pragma once

// A vector of events kept sorted by time. Insertion goes after every event of
// equal or earlier time, so equal times keep their insertion order.

#include "engine/EventVariant.h"

#include <algorithm>
#include <vector>

namespace PatchEngine
{

template <typename T>
class EventList : public std::vector<T>
{
public:
    static constexpr std::size_t reservedEvents = 256;

    EventList() { this->reserve(reservedEvents); }

    // Returns the position of the inserted event.
    typename std::vector<T>::iterator addEvent(T event)
    {
        const MillisecondTime time = getEventTime(event);
        auto position = std::upper_bound(this->begin(), this->end(), time,
                                         [](MillisecondTime t, const T& other)
                                         { return t < getEventTime(other); });
        return this->insert(position, std::move(event));
    }
};

} // namespace PatchEngine
