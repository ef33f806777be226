/*
 * Stores typed values under string keys in an unordered_map of ValueHolders. Nested states live
 * either directly in a holder or in an index-keyed table of shared holders. Writes through add
 * keep the first value: a key that already exists is left unchanged. Non-const getters and
 * sub-state lookups create an empty entry for a missing key before reading the requested
 * alternative. The const lookups use at and throw std::out_of_range instead.
 */
#include "engine/state/PatcherState.h"

#include <type_traits>
#include <utility>

namespace PatchEngine
{

namespace
{

// Bucket growth is the standard map's; only the load factor is fixed.
constexpr float maxLoadFactor = 1.0f;

// A null key is read as the empty text rather than dereferenced.
std::string keyText(const char* key)
{
    return key != nullptr ? std::string(key) : std::string();
}

std::shared_ptr<PatcherState> newSubState()
{
    return std::make_shared<PatcherState>();
}

std::shared_ptr<IndexedSubStates> newIndexedSubStates()
{
    auto table = std::make_shared<IndexedSubStates>();
    // The index table gets the same fixed load factor as the key map.
    table->max_load_factor(maxLoadFactor);
    return table;
}

// Turns the holder into a sub-state unless it is one already.
PatcherState& subStateOf(ValueHolder& holder)
{
    // A holder of any other kind is overwritten, and its value is discarded.
    if (holder.getKind() != ValueHolder::SubState)
        holder.value.emplace<ValueHolder::SubState>(newSubState());
    return *holder.get<ValueHolder::SubState>();
}

} // namespace

PatcherState::PatcherState()
{
    // Set once here; later growth follows the map's own rehashing.
    _map.max_load_factor(maxLoadFactor);
}

template <typename T>
void PatcherState::insert(const char* key, T&& value)
{
    // Taken from the caller before the lookup: a moved-in object is emptied
    // whether or not the key already exists.
    using Stored = std::decay_t<T>;
    Stored taken(std::forward<T>(value));
    // try_emplace default-constructs the holder only when the key is new and never touches an
    // existing one.
    auto [position, inserted] = _map.try_emplace(keyText(key));
    // For an existing key, taken is destroyed at the end of the call and the stored value stays.
    if (inserted)
        position->second.value.template emplace<Stored>(std::move(taken));
}

ValueHolder& PatcherState::entry(const char* key)
{
    // Even a getter inserts here, so reading a missing key makes containsValue true and isEmpty
    // false afterwards.
    return _map.try_emplace(keyText(key)).first->second;
}

PatcherStateInterface& PatcherState::getSubState(const char* key)
{
    return subStateOf(entry(key));
}

PatcherStateInterface& PatcherState::getSubStateAt(const char* key, Index index)
{
    ValueHolder& holder = entry(key);
    if (holder.getKind() != ValueHolder::IndexedSubState)
        holder.value.emplace<ValueHolder::IndexedSubState>(newIndexedSubStates());
    // operator[] creates a null slot for a new index, which is filled with a fresh holder next.
    auto& slot = (*holder.get<ValueHolder::IndexedSubState>())[index];
    if (!slot)
        slot = std::make_shared<ValueHolder>();
    return subStateOf(*slot);
}

const PatcherStateInterface& PatcherState::getSubState(const char* key) const
{
    // Unlike the non-const overload, a missing key throws std::out_of_range and nothing is
    // inserted.
    return *_map.at(keyText(key)).get<ValueHolder::SubState>();
}

const PatcherStateInterface& PatcherState::getSubStateAt(const char* key, Index index) const
{
    const auto& table = _map.at(keyText(key)).get<ValueHolder::IndexedSubState>();
    // at throws std::out_of_range for an index that was never created.
    const auto& slot = table->at(index);
    // The table and its holders are shared, not part of this state's own storage.
    return subStateOf(*slot);
}

void PatcherState::add(const char* key, float value)
{
    insert(key, value);
}
void PatcherState::add(const char* key, double value)
{
    insert(key, value);
}
void PatcherState::add(const char* key, std::int64_t value)
{
    insert(key, value);
}
void PatcherState::add(const char* key, std::uint32_t value)
{
    insert(key, value);
}
void PatcherState::add(const char* key, std::uint64_t value)
{
    insert(key, value);
}
void PatcherState::add(const char* key, bool value)
{
    insert(key, value);
}
void PatcherState::add(const char* key, ExternalPtr&& value)
{
    insert(key, std::move(value));
}
void PatcherState::add(const char* key, PatcherEventTarget* value)
{
    insert(key, value);
}
void PatcherState::add(const char* key, const listbase& value)
{
    insert(key, value);
}
void PatcherState::add(const char* key, DataRef&& value)
{
    insert(key, std::move(value));
}
void PatcherState::add(const char* key, MultiDataRef&& value)
{
    insert(key, std::move(value));
}
void PatcherState::add(const char* key, Signal value)
{
    insert(key, value);
}

void PatcherState::add(const char* key, const char* value)
{
    // A null value is stored as an empty string, and the text is copied into the state.
    insert(key, std::string(value != nullptr ? value : ""));
}

void PatcherState::add(const char* key, SerializedBuffer&& value)
{
    insert(key, std::move(value));
}

float PatcherState::getFloat(const char* key)
{
    return entry(key).get<ValueHolder::Float>();
}
double PatcherState::getDouble(const char* key)
{
    return entry(key).get<ValueHolder::Double>();
}
std::int64_t PatcherState::getInt(const char* key)
{
    return entry(key).get<ValueHolder::Int>();
}

std::uint32_t PatcherState::getUInt32(const char* key)
{
    return entry(key).get<ValueHolder::UInt32>();
}

std::uint64_t PatcherState::getUInt64(const char* key)
{
    return entry(key).get<ValueHolder::UInt64>();
}

bool PatcherState::getBool(const char* key)
{
    return entry(key).get<ValueHolder::Bool>();
}

ExternalPtr PatcherState::getExternalPtr(const char* key)
{
    // Moves the value out of the entry: the key stays, and a later call reads the moved-from
    // value.
    return std::move(entry(key).get<ValueHolder::External>());
}

PatcherEventTarget* PatcherState::getEventTarget(const char* key)
{
    return entry(key).get<ValueHolder::EventTargetPtr>();
}

listbase PatcherState::getList(const char* key)
{
    // Returns a copy, so changes to it do not reach the stored list.
    return entry(key).get<ValueHolder::List>();
}

DataRef& PatcherState::getDataRef(const char* key)
{
    // unordered_map keeps element references valid across rehashing, so the returned reference
    // lasts as long as the state does.
    return entry(key).get<ValueHolder::DataReference>();
}

MultiDataRef& PatcherState::getMultiDataRef(const char* key)
{
    return entry(key).get<ValueHolder::MultiDataReference>();
}

Signal PatcherState::getSignal(const char* key)
{
    return entry(key).get<ValueHolder::SignalPtr>();
}

const char* PatcherState::getString(const char* key)
{
    // Points into the stored string and stays valid while that entry is unchanged.
    return entry(key).get<ValueHolder::String>().c_str();
}

SerializedBuffer& PatcherState::getBuffer(const char* key)
{
    return entry(key).get<ValueHolder::Buffer>();
}

bool PatcherState::containsValue(const char* key) const
{
    // A lookup only: unlike the getters, it never inserts a missing key.
    return _map.find(keyText(key)) != _map.end();
}

const ValueHolder& PatcherState::at(const char* key) const
{
    return _map.at(keyText(key));
}

} // namespace PatchEngine
