#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace PatchEngine
{

// Control-change bindings of the main patcher. Every binding is tested for every
// message, so one controller can move several parameters at once.
class MidiControlBindings
{
public:
    struct Binding
    {
        int controller; // -1 matches any controller
        int channel;    // 1..16, -1 matches any channel
        std::size_t parameter;
    };

    // The stored 1/127 factor, kept as written so that values map exactly as before.
    static constexpr double valueScale = 0.007874015748;

    static const std::array<Binding, 10>& bindings();

    // Calls onMatch(parameterIndex, normalizedValue) for every binding that the
    // message matches, in binding order. Anything but a complete control change
    // is ignored.
    template <typename Fn>
    static void dispatch(const std::uint8_t* data, std::size_t length, Fn&& onMatch)
    {
        if (data == nullptr || length < 3 || (data[0] & 0xF0) != 0xB0)
            return;
        const int channel = (data[0] & 0x0F) + 1;
        const int controller = data[1];
        const double normalized = data[2] * valueScale;
        for (const auto& b : bindings())
        {
            if ((b.channel == -1 || b.channel == channel) &&
                (b.controller == -1 || b.controller == controller))
                onMatch(b.parameter, normalized);
        }
    }
};

} // namespace PatchEngine
