/*
 * A state that keeps nothing. Every write is dropped, and every read gives zero, false, null, an
 * empty string or a reference to one of its own default-built members. Every sub-state request,
 * mutable or const, returns this same object, so a patcher reading nested state from here gets
 * defaults at any depth. isEmpty is always true and containsValue always false.
 */
#pragma once

#include "engine/DataRef.h"
#include "engine/state/PatcherStateInterface.h"
#include "engine/state/SerializedBuffer.h"

namespace PatchEngine
{

// A state that stores nothing: what a patcher is initialised from when there is
// no earlier state. Every read answers zero or empty; references point at its own
// empty members.
class PatcherStateDummy : public PatcherStateInterface
{
public:
    // Returning this object means the const lookups here never throw, whatever the key or index.
    PatcherStateInterface& getSubState(const char*) override { return *this; }
    PatcherStateInterface& getSubStateAt(const char*, Index) override { return *this; }
    const PatcherStateInterface& getSubState(const char*) const override { return *this; }
    const PatcherStateInterface& getSubStateAt(const char*, Index) const override { return *this; }

    bool isEmpty() const override { return true; }

    // Writes are discarded; nothing is stored under any key.
    void add(const char*, float) override {}
    void add(const char*, double) override {}
    void add(const char*, std::int64_t) override {}
    void add(const char*, std::uint32_t) override {}
    void add(const char*, std::uint64_t) override {}
    void add(const char*, bool) override {}
    void add(const char*, ExternalPtr&&) override {}
    void add(const char*, PatcherEventTarget*) override {}
    void add(const char*, const listbase&) override {}
    void add(const char*, DataRef&&) override {}
    void add(const char*, MultiDataRef&&) override {}
    void add(const char*, Signal) override {}
    void add(const char*, const char*) override {}
    void add(const char*, SerializedBuffer&&) override {}

    float getFloat(const char*) override { return 0; }
    double getDouble(const char*) override { return 0; }
    std::int64_t getInt(const char*) override { return 0; }
    std::uint32_t getUInt32(const char*) override { return 0; }
    std::uint64_t getUInt64(const char*) override { return 0; }
    bool getBool(const char*) override { return false; }
    ExternalPtr getExternalPtr(const char*) override { return {}; }
    PatcherEventTarget* getEventTarget(const char*) override { return nullptr; }
    // The list is returned as a copy. The data references and the buffer are references to shared
    // members, so anything a caller writes into them stays in this object and shows up on the next
    // read of any key.
    listbase getList(const char*) override { return _list; }
    DataRef& getDataRef(const char*) override { return _dataRef; }
    MultiDataRef& getMultiDataRef(const char*) override { return _multiDataRef; }
    Signal getSignal(const char*) override { return nullptr; }
    const char* getString(const char*) override { return ""; }
    SerializedBuffer& getBuffer(const char*) override { return _buffer; }

    bool containsValue(const char*) const override { return false; }

private:
    // Default-built members that the reference-returning reads hand out for every key.
    listbase _list;
    DataRef _dataRef;
    MultiDataRef _multiDataRef;
    SerializedBuffer _buffer;
};

} // namespace PatchEngine
