#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace PatchEngine
{

// An opaque block of bytes kept in a preset. Moving leaves the source empty, which
// preset entries rely on: a buffer offered to a state is always taken.
class SerializedBuffer
{
public:
    SerializedBuffer() = default;
    explicit SerializedBuffer(std::vector<std::uint8_t> bytes) : _bytes(std::move(bytes)) {}
    SerializedBuffer(const std::uint8_t* bytes, std::size_t size) : _bytes(bytes, bytes + size) {}

    SerializedBuffer(const SerializedBuffer&) = delete;
    SerializedBuffer& operator=(const SerializedBuffer&) = delete;

    SerializedBuffer(SerializedBuffer&& other) noexcept : _bytes(std::move(other._bytes))
    {
        other._bytes.clear();
    }

    SerializedBuffer& operator=(SerializedBuffer&& other) noexcept
    {
        if (this != &other)
        {
            _bytes = std::move(other._bytes);
            other._bytes.clear();
        }
        return *this;
    }

    const std::uint8_t* data() const { return _bytes.data(); }
    std::uint8_t* data() { return _bytes.data(); }
    std::size_t size() const { return _bytes.size(); }
    bool empty() const { return _bytes.empty(); }

private:
    std::vector<std::uint8_t> _bytes;
};

} // namespace PatchEngine
