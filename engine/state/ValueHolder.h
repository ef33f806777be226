#pragma once

// One entry of a PatcherState: a tagged union over every kind a state can hold.
// The alternative order is the kind number; do not reorder.

#include "engine/DataRef.h"
#include "engine/Types.h"
#include "engine/state/PatcherStateInterface.h"
#include "engine/state/SerializedBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

namespace PatchEngine
{

class PatcherState;
class ValueHolder;

using IndexedSubStates = std::unordered_map<Index, std::shared_ptr<ValueHolder>>;

class ValueHolder
{
public:
    enum Kind : std::size_t
    {
        Empty = 0,
        Float = 1,
        Double = 2,
        Int = 3,
        UInt32 = 4,
        Bool = 5,
        External = 6,
        SubState = 7,
        EventTargetPtr = 8,
        IndexedSubState = 9,
        List = 10,
        DataReference = 11,
        MultiDataReference = 12,
        SignalPtr = 13,
        String = 14,
        UInt64 = 15,
        Buffer = 16
    };

    using Value = std::variant<std::monostate, float, double, std::int64_t, std::uint32_t, bool,
                               ExternalPtr, std::shared_ptr<PatcherState>, PatcherEventTarget*,
                               std::shared_ptr<IndexedSubStates>, listbase, DataRef, MultiDataRef,
                               Signal, std::string, std::uint64_t, SerializedBuffer>;

    Kind getKind() const { return static_cast<Kind>(value.index()); }

    // std::bad_variant_access when the entry holds another kind.
    template <Kind K>
    auto& get()
    {
        return std::get<K>(value);
    }

    template <Kind K>
    const auto& get() const
    {
        return std::get<K>(value);
    }

    Value value;
};

} // namespace PatchEngine
