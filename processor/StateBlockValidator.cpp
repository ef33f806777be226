/*
 * Checks that a byte block holds one well-formed tree in the framework's binary value-tree format,
 * without building the tree. Walker reads the type name, the property count with its name/value
 * pairs, then the child count and each child tree, recursing. Every read is bounds-checked, and
 * nesting is capped at maxDepth. treeLength returns how many bytes the tree occupies, leaving any
 * trailing bytes to the caller, and nullopt for empty or malformed input.
 */
#include "processor/StateBlockValidator.h"

namespace
{
// Markers of the framework's binary variant format.
enum Marker : std::uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

class Walker
{
public:
    Walker(const std::uint8_t* bytes, std::size_t count) : data(bytes), size(count) {}

    // depth grows through both child trees and property values (arrays recurse through value), so
    // the single cap covers both kinds of nesting.
    bool tree(int depth)
    {
        if (depth > StateBlockValidator::maxDepth)
            return false;
        // An empty type ends the framework's reader early; its writer never produces one.
        std::size_t typeLength = 0;
        if (!string(typeLength) || typeLength == 0)
            return false;

        std::int64_t numProperties = 0;
        if (!count(numProperties))
            return false;
        for (std::int64_t i = 0; i < numProperties; ++i)
        {
            std::size_t nameLength = 0;
            if (!string(nameLength) || nameLength == 0 || !value(depth + 1))
                return false;
        }

        std::int64_t numChildren = 0;
        if (!count(numChildren))
            return false;
        for (std::int64_t i = 0; i < numChildren; ++i)
            if (!tree(depth + 1))
                return false;
        return true;
    }

    std::size_t position() const { return pos; }

private:
    // Cannot underflow, because every advance of pos is checked against the bytes left first.
    std::size_t remaining() const { return size - pos; }

    // A zero-terminated string; its length excludes the terminator.
    bool string(std::size_t& length)
    {
        for (std::size_t i = pos; i < size; ++i)
        {
            if (data[i] == 0)
            {
                length = i - pos;
                pos = i + 1;
                return true;
            }
        }
        return false;
    }

    // The framework's compressed integer: a size byte (high bit = negative) and up to four
    // little-endian bytes.
    bool compressedInt(std::int64_t& result)
    {
        // Example: bytes 02 2c 01 give size 2 and magnitude 0x012c, so 300; with 0x82 as the size
        // byte the result is -300. A size byte of 0 reads as 0.
        if (remaining() < 1)
            return false;
        const std::uint8_t sizeByte = data[pos++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || remaining() < static_cast<std::size_t>(numBytes))
            return false;
        std::uint32_t magnitude = 0;
        for (int i = 0; i < numBytes; ++i)
            magnitude |= static_cast<std::uint32_t>(data[pos++]) << (8 * i);
        // The reader takes the four bytes as a signed int before negating.
        std::int64_t asInt = static_cast<std::int32_t>(magnitude);
        // With four bytes ff ff ff ff the value becomes -1, so a count or length encoded that way
        // fails the non-negative checks that callers make.
        result = (sizeByte & 0x80) != 0 ? -asInt : asInt;
        return true;
    }

    // A count of items, each taking at least one byte, so it cannot exceed the bytes left.
    bool count(std::int64_t& result)
    {
        // Capping the count by the bytes left makes a claimed count of millions fail at once
        // instead of looping through failed reads.
        return compressedInt(result) && result >= 0 &&
               static_cast<std::uint64_t>(result) <= remaining();
    }

    bool skip(std::size_t numBytes)
    {
        if (remaining() < numBytes)
            return false;
        pos += numBytes;
        return true;
    }

    bool value(int depth)
    {
        if (depth > StateBlockValidator::maxDepth)
            return false;
        std::int64_t numBytes = 0;
        // The length prefix covers the marker byte plus its payload. Example: an int is 05 01
        // followed by four bytes, so total is 5.
        if (!compressedInt(numBytes) || numBytes < 0 ||
            static_cast<std::uint64_t>(numBytes) > remaining())
            return false;
        if (numBytes == 0)
            return true; // a void value

        const std::size_t start = pos;
        const std::size_t total = static_cast<std::size_t>(numBytes);
        const std::uint8_t marker = data[pos++];
        switch (marker)
        {
        case markerInt:
            return total == 5 && skip(4);
        case markerInt64:
        case markerDouble:
            return total == 9 && skip(8);
        case markerBoolTrue:
        case markerBoolFalse:
        case markerUndefined:
            return total == 1;
        case markerString:
        case markerBinary:
            // Strings and binary blobs are opaque here. total is at least 1 because zero returned
            // earlier, so total - 1 cannot wrap.
            return skip(total - 1);
        case markerArray:
        {
            std::int64_t numElements = 0;
            if (!count(numElements))
                return false;
            for (std::int64_t i = 0; i < numElements; ++i)
                if (!value(depth + 1))
                    return false;
            // The elements must fill exactly the declared length, with no bytes left over or
            // overrun.
            return pos - start == total;
        }
        default:
            return false;
        }
    }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};
} // namespace

std::optional<std::size_t> StateBlockValidator::treeLength(const void* data,
                                                           std::size_t size) noexcept
{
    // A null pointer or an empty block is rejected before the Walker reads anything.
    if (data == nullptr || size == 0)
        return std::nullopt;
    Walker walker(static_cast<const std::uint8_t*>(data), size);
    if (!walker.tree(0))
        return std::nullopt;
    return walker.position();
}
