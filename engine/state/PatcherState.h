#pragma once

#include "engine/state/PatcherStateInterface.h"
#include "engine/state/ValueHolder.h"

#include <string>
#include <unordered_map>

namespace PatchEngine
{

// A preset or carried-over state: keys (compared byte for byte) to typed values,
// nested states included. Not synchronised: one thread at a time.
class PatcherState : public PatcherStateInterface
{
public:
    // The message-tag hash, so keys hash as the engine's name tables do.
    using KeyHash = StringHasher;
    using Map = std::unordered_map<std::string, ValueHolder, KeyHash>;

    PatcherState();
    ~PatcherState() override = default;
    PatcherState(const PatcherState&) = delete;
    PatcherState& operator=(const PatcherState&) = delete;

    PatcherStateInterface& getSubState(const char* key) override;
    PatcherStateInterface& getSubStateAt(const char* key, Index index) override;
    const PatcherStateInterface& getSubState(const char* key) const override;
    const PatcherStateInterface& getSubStateAt(const char* key, Index index) const override;

    bool isEmpty() const override { return _map.empty(); }
    virtual bool isDummy() const { return false; }

    void add(const char* key, float value) override;
    void add(const char* key, double value) override;
    void add(const char* key, std::int64_t value) override;
    void add(const char* key, std::uint32_t value) override;
    void add(const char* key, std::uint64_t value) override;
    void add(const char* key, bool value) override;
    void add(const char* key, ExternalPtr&& value) override;
    void add(const char* key, PatcherEventTarget* value) override;
    void add(const char* key, const listbase& value) override;
    void add(const char* key, DataRef&& value) override;
    void add(const char* key, MultiDataRef&& value) override;
    void add(const char* key, Signal value) override;
    void add(const char* key, const char* value) override;
    void add(const char* key, SerializedBuffer&& value) override;

    float getFloat(const char* key) override;
    double getDouble(const char* key) override;
    std::int64_t getInt(const char* key) override;
    std::uint32_t getUInt32(const char* key) override;
    std::uint64_t getUInt64(const char* key) override;
    bool getBool(const char* key) override;
    ExternalPtr getExternalPtr(const char* key) override;
    PatcherEventTarget* getEventTarget(const char* key) override;
    listbase getList(const char* key) override;
    DataRef& getDataRef(const char* key) override;
    MultiDataRef& getMultiDataRef(const char* key) override;
    Signal getSignal(const char* key) override;
    const char* getString(const char* key) override;
    SerializedBuffer& getBuffer(const char* key) override;

    bool containsValue(const char* key) const override;

    // Read access for holders of a const state (a captured preset is handed out
    // read-only). std::out_of_range for a missing key.
    const ValueHolder& at(const char* key) const;
    std::size_t size() const { return _map.size(); }
    const Map& entries() const { return _map; }

private:
    template <typename T>
    void insert(const char* key, T&& value);

    // The entry for key, an empty one inserted when missing.
    ValueHolder& entry(const char* key);

    Map _map;
};

} // namespace PatchEngine
