#pragma once

// Shared value types of the patch engine: index and time aliases, the value
// list, message tags, the parameter description record and the patcher's
// owning pointer.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace PatchEngine
{

using Index = std::uint64_t;
using MillisecondTime = double;
using SampleValue = double;
using ParameterValue = double;
using ParameterIndex = std::uint64_t;
using ClockId = std::int64_t;
using SampleOffset = std::int64_t;
using DataRefIndex = std::int64_t;
using OutletIndex = std::uint64_t;
using MessageTag = std::uint32_t;
using ObjectId = std::uint32_t;
using ConstByteArray = const std::uint8_t*;
using ConstSampleArray = const SampleValue* const*;
using SampleArray = SampleValue* const*;

// All ones: the index returned where none is found.
constexpr ParameterIndex INVALID_INDEX = ~ParameterIndex(0);

enum class TransportState : std::int32_t
{
    Stopped = 0,
    Running = 1
};

// Message tag: h = c + 65599 * h over the bytes, each byte taken as signed, mod 2^32.
constexpr MessageTag messageTag(const char* text)
{
    MessageTag h = 0;
    if (text == nullptr)
        return h;
    for (; *text != '\0'; ++text)
        h = MessageTag(static_cast<std::int32_t>(static_cast<signed char>(*text))) + 65599u * h;
    return h;
}

inline MessageTag messageTag(const std::string& text)
{
    return messageTag(text.c_str());
}

// The message-tag hash widened to 64 bits, for name-keyed hash maps.
struct StringHasher
{
    std::size_t operator()(const std::string& text) const
    {
        return static_cast<std::size_t>(messageTag(text.c_str()));
    }
};

// Once-per-process notice for an out-of-range list read. The engine and the
// patch each keep their own flag.
void reportListIndexOutOfRange(std::atomic<bool>& printed);
std::atomic<bool>& engineListIndexFlag();

// Ordered growable list of doubles. Reads beyond the end yield 0 (with a
// one-time notice); writes there go to a scratch slot and are lost.
class listbase
{
public:
    listbase() = default;
    listbase(std::initializer_list<double> values);
    listbase(const double* values, std::size_t count);
    listbase(const listbase& other);
    listbase(listbase&& other) noexcept;
    listbase& operator=(const listbase& other);
    listbase& operator=(listbase&& other) noexcept;
    ~listbase();

    std::size_t size() const { return _length; }
    std::size_t length() const { return _length; }
    bool empty() const { return _length == 0; }
    std::size_t capacity() const { return _allocated; }
    const double* data() const { return _values; }
    double* data() { return _values; }
    const double* begin() const { return _values; }
    const double* end() const { return _values + _length; }
    double* begin() { return _values; }
    double* end() { return _values + _length; }

    double operator[](std::size_t i) const;
    double& operator[](std::size_t i);
    // The same read, reporting through the caller's own print-once flag.
    double read(std::size_t i, std::atomic<bool>& printedFlag) const;

    void push(double value);
    double pop();
    double shift();
    void unshift(double value);
    void concat(const listbase& other);
    void fill(double value, std::size_t start = 0, std::size_t end = ~std::size_t(0));
    // New elements are 0.
    void resize(std::size_t length);
    void reserve(std::size_t length);
    void clear() { _length = 0; }

    bool operator==(const listbase& other) const;
    bool operator!=(const listbase& other) const { return !(*this == other); }

    // Capacity for a list that must hold `length` elements after growing:
    // rounded down to a multiple of 8, plus 8.
    static constexpr std::size_t grownCapacity(std::size_t length)
    {
        return (length & ~std::size_t(7)) + 8;
    }

private:
    void ensureCapacity(std::size_t length);

    double* _values = nullptr;
    std::size_t _length = 0;
    std::size_t _allocated = 0;
    double _scratch = 0.0;
};

using list = listbase;

struct ParameterInfo
{
    std::int32_t kind = 0;
    std::int32_t role = 2;
    ParameterValue min = 0;
    ParameterValue max = 1;
    ParameterValue initialValue = 0;
    ParameterValue exponent = 1;
    std::int32_t steps = 0;
    bool reservedFlag = false;
    // Opaque flags carried unchanged for callers; nothing in the engine or the plug-in reads them.
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    bool visible = false;
    const char** enumValues = nullptr;
    const char* displayName = "";
    const char* unit = "";
    ParameterIndex auxIndex = INVALID_INDEX;
};

struct MessageInfo
{
    const char* tag = "";
    std::int32_t messageType = 2;
};

// What a patcher without messages answers for every index.
extern const MessageInfo NullMessageInfo;

// Deleter for patchers: they are released through their destroy() operation.
struct PatcherDestroyer
{
    template <typename T>
    void operator()(T* patcher) const
    {
        if (patcher != nullptr)
            patcher->destroy();
    }
};

class PatcherInterface;

template <typename T = PatcherInterface>
using UniquePtr = std::unique_ptr<T, PatcherDestroyer>;

} // namespace PatchEngine
