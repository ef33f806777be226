#pragma once

// A tree of named values: what a patcher writes as its preset or its carried-over
// state, and reads back. The virtual operations keep a fixed order.

#include "engine/Types.h"
#include "engine/state/HolderPtr.h"

#include <cstdint>

namespace PatchEngine
{

class DataRef;
struct MultiDataRef;
class PatcherEventTarget;
class ExternalBase;
class SerializedBuffer;

using ExternalPtr = HolderPtr<ExternalBase>;
using Signal = SampleValue*;

class PatcherStateInterface
{
public:
    virtual ~PatcherStateInterface() = default;

    // Created on demand; whatever the key held before is replaced.
    virtual PatcherStateInterface& getSubState(const char* key) = 0;
    virtual PatcherStateInterface& getSubStateAt(const char* key, Index index) = 0;
    // Existing entries only: std::out_of_range for a missing key or index,
    // std::bad_variant_access for an entry of another kind.
    virtual const PatcherStateInterface& getSubState(const char* key) const = 0;
    virtual const PatcherStateInterface& getSubStateAt(const char* key, Index index) const = 0;

    virtual bool isEmpty() const = 0;

    // An existing key is never overwritten. Holders, data references and buffers
    // are moved from in every case, stored or not.
    virtual void add(const char* key, float value) = 0;
    virtual void add(const char* key, double value) = 0;
    virtual void add(const char* key, std::int64_t value) = 0;
    virtual void add(const char* key, std::uint32_t value) = 0;
    virtual void add(const char* key, std::uint64_t value) = 0;
    virtual void add(const char* key, bool value) = 0;
    virtual void add(const char* key, ExternalPtr&& value) = 0;
    virtual void add(const char* key, PatcherEventTarget* value) = 0;
    virtual void add(const char* key, const listbase& value) = 0;
    virtual void add(const char* key, DataRef&& value) = 0;
    virtual void add(const char* key, MultiDataRef&& value) = 0;
    virtual void add(const char* key, Signal value) = 0;
    virtual void add(const char* key, const char* value) = 0;
    virtual void add(const char* key, SerializedBuffer&& value) = 0;

    // Each reads exactly the kind it names. A missing key leaves an empty entry
    // behind; a missing key or another kind throws std::bad_variant_access.
    virtual float getFloat(const char* key) = 0;
    virtual double getDouble(const char* key) = 0;
    virtual std::int64_t getInt(const char* key) = 0;
    virtual std::uint32_t getUInt32(const char* key) = 0;
    virtual std::uint64_t getUInt64(const char* key) = 0;
    virtual bool getBool(const char* key) = 0;
    // Takes the holder out; the entry keeps an empty one.
    virtual ExternalPtr getExternalPtr(const char* key) = 0;
    virtual PatcherEventTarget* getEventTarget(const char* key) = 0;
    virtual listbase getList(const char* key) = 0;
    virtual DataRef& getDataRef(const char* key) = 0;
    virtual MultiDataRef& getMultiDataRef(const char* key) = 0;
    virtual Signal getSignal(const char* key) = 0;
    // Valid while the entry lives.
    virtual const char* getString(const char* key) = 0;
    virtual SerializedBuffer& getBuffer(const char* key) = 0;

    // True for an entry of any kind, an empty one included.
    virtual bool containsValue(const char* key) const = 0;
};

} // namespace PatchEngine
