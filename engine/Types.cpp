/*
 * Implements the growable double list and its print-once notice for out-of-range access. Storage
 * comes from the malloc family and grows only through ensureCapacity, which reallocates to
 * grownCapacity and throws std::bad_alloc when that fails. Reads past the end return 0, and writes
 * past the end land in a per-list scratch slot. Both report through an atomic flag, either the
 * engine's from engineListIndexFlag or the caller's own through read.
 */
#include "engine/Types.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace PatchEngine
{

// Same values as a default-constructed MessageInfo: an empty tag and message type 2.
const MessageInfo NullMessageInfo{"", 2};

void reportListIndexOutOfRange(std::atomic<bool>& printed)
{
    // exchange returns the old value, so only the first caller to set a shared flag prints, even
    // across threads.
    if (!printed.exchange(true))
        std::printf("list index out of range\n");
}

std::atomic<bool>& engineListIndexFlag()
{
    // A function-local static is initialised once, thread-safely, and every list reading through
    // operator[] shares it.
    static std::atomic<bool> printed{false};
    return printed;
}

listbase::listbase(std::initializer_list<double> values) : listbase(values.begin(), values.size())
{
}

listbase::listbase(const double* values, std::size_t count)
{
    // For a count of 0 nothing is allocated and _values can stay null, which is why the copy is
    // skipped then.
    ensureCapacity(count);
    if (count > 0)
        std::memcpy(_values, values, count * sizeof(double));
    _length = count;
}

// The copy gets grownCapacity(length) slots, not the other list's capacity.
listbase::listbase(const listbase& other) : listbase(other._values, other._length) {}

listbase::listbase(listbase&& other) noexcept
    : _values(other._values), _length(other._length), _allocated(other._allocated)
{
    // Leaves the source empty and owning nothing, so its destructor frees a null pointer.
    other._values = nullptr;
    other._length = 0;
    other._allocated = 0;
}

listbase& listbase::operator=(const listbase& other)
{
    if (this != &other)
    {
        // If ensureCapacity throws, this list is left empty rather than partly copied.
        _length = 0;
        ensureCapacity(other._length);
        if (other._length > 0)
            std::memcpy(_values, other._values, other._length * sizeof(double));
        _length = other._length;
    }
    return *this;
}

listbase& listbase::operator=(listbase&& other) noexcept
{
    if (this != &other)
    {
        // The old buffer is released before this list takes the other's.
        std::free(_values);
        _values = other._values;
        _length = other._length;
        _allocated = other._allocated;
        other._values = nullptr;
        other._length = 0;
        other._allocated = 0;
    }
    return *this;
}

listbase::~listbase()
{
    std::free(_values);
}

double listbase::operator[](std::size_t i) const
{
    return read(i, engineListIndexFlag());
}

double& listbase::operator[](std::size_t i)
{
    if (i < _length)
        return _values[i];
    reportListIndexOutOfRange(engineListIndexFlag());
    // Reset on every out-of-range access, so the returned reference starts at 0; the slot is
    // shared by all such writes on this list.
    _scratch = 0.0;
    return _scratch;
}

double listbase::read(std::size_t i, std::atomic<bool>& printedFlag) const
{
    if (i < _length)
        return _values[i];
    reportListIndexOutOfRange(printedFlag);
    return 0.0;
}

void listbase::ensureCapacity(std::size_t length)
{
    if (length <= _allocated)
        return;
    // Always more than length: 13 gives 8 + 8 = 16, and 16 gives 16 + 8 = 24.
    const std::size_t capacity = grownCapacity(length);
    // With a null _values, realloc allocates afresh; on failure the old block and the members stay
    // unchanged.
    auto* values = static_cast<double*>(std::realloc(_values, capacity * sizeof(double)));
    if (values == nullptr)
        throw std::bad_alloc();
    _values = values;
    _allocated = capacity;
}

void listbase::push(double value)
{
    ensureCapacity(_length + 1);
    _values[_length++] = value;
}

double listbase::pop()
{
    // An empty list gives 0 with no notice, here and in shift.
    if (_length == 0)
        return 0.0;
    return _values[--_length];
}

double listbase::shift()
{
    if (_length == 0)
        return 0.0;
    const double first = _values[0];
    // Overlapping ranges need memmove; every remaining element shifts down one slot.
    std::memmove(_values, _values + 1, (_length - 1) * sizeof(double));
    --_length;
    return first;
}

void listbase::unshift(double value)
{
    ensureCapacity(_length + 1);
    std::memmove(_values + 1, _values, _length * sizeof(double));
    _values[0] = value;
    ++_length;
}

void listbase::concat(const listbase& other)
{
    // Read before growing: when other is this list, the count is the original length, so
    // concatenating a list with itself doubles it.
    const std::size_t count = other._length;
    ensureCapacity(_length + count);
    // memmove: `other` may be this list.
    if (count > 0)
        std::memmove(_values + _length, other._values, count * sizeof(double));
    _length += count;
}

void listbase::fill(double value, std::size_t start, std::size_t end)
{
    // The default end of all ones fills to the last element; a start at or past end writes
    // nothing.
    end = std::min(end, _length);
    for (std::size_t i = start; i < end; ++i)
        _values[i] = value;
}

void listbase::resize(std::size_t length)
{
    ensureCapacity(length);
    // Shrinking only lowers the length and keeps the capacity; growing zeroes the new slots.
    for (std::size_t i = _length; i < length; ++i)
        _values[i] = 0.0;
    _length = length;
}

void listbase::reserve(std::size_t length)
{
    ensureCapacity(length);
}

bool listbase::operator==(const listbase& other) const
{
    // Element comparison uses double ==, so a NaN makes lists unequal and 0.0 equals -0.0.
    return _length == other._length && std::equal(begin(), end(), other.begin());
}

} // namespace PatchEngine
