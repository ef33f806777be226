#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace PatchEngine
{

// The last result of a pure function of some doubles, with the inputs it came from: computed
// again only when an input's bits change (a NaN or a zero's sign counts as a change too), so a
// block whose settings stand still skips the transcendental functions behind its coefficients.
template <typename Result, std::size_t N>
class HeldResult
{
public:
    template <typename Compute>
    const Result& get(const std::array<double, N>& inputs, Compute&& compute)
    {
        if (!held || std::memcmp(inputs.data(), from.data(), sizeof(double) * N) != 0)
        {
            result = compute();
            from = inputs;
            held = true;
        }
        return result;
    }

private:
    std::array<double, N> from{};
    Result result{};
    bool held = false;
};

} // namespace PatchEngine
