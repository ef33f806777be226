#pragma once

#include "engine/DataRef.h"
#include "engine/Types.h"
#include "patch/blocks/DoublePair.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace PatchEngine
{

// One read of the shared cosine table at a fixed offset from the LFO phase,
// turned into a delay modulation in milliseconds between 0 and the depth.
// The phase is taken as a 32-bit fixed-point fraction: the top 14 bits pick
// the table entry, the low 18 bits interpolate linearly to the next one.
class ModulationTap
{
public:
    static constexpr std::uint32_t tableSize = 16384;

    explicit ModulationTap(double phaseOffset = 0.0) : offset(phaseOffset) {}
    ModulationTap(const ModulationTap&) = delete;
    ModulationTap& operator=(const ModulationTap&) = delete;

    // Creates the tap's own view of the cosine table's reference.
    void bind(DataRef& tableRef);
    bool isBound() const { return view.get() != nullptr; }
    void reInit();

    // Caches the table for the coming block.
    void beginBlock();

    // Delay modulation in ms at LFO phase `phase` (cycles) for peak-to-peak `depth`.
    LUMASIL_ALWAYS_INLINE double operator()(double phase, double depth) const
    {
        double scaled = (phase + offset) * fixedPointScale;
        if (!(std::fabs(scaled) < 9.0e18)) // keeps the integer conversion defined
            scaled = 0.0;
        const std::uint32_t u = std::uint32_t(std::uint64_t(std::int64_t(scaled)));
        const std::uint32_t k0 = (u >> 18) & 0x3fff;
        const std::uint32_t k1 = (k0 + 1) & 0x3fff;
        const double f = double(u & 0x3ffff) * fractionScale;
        const double t0 = table[k0 * channels];
        const double t1 = table[k1 * channels];
        const double c = t0 + (t1 - t0) * f;
        return ((c + 1.0) * 0.5 + 0.0) * depth;
    }

    double phaseOffset() const { return offset; }
    // The table cached for the block and its stride (0 without a usable table).
    const double* tableData() const { return table; }
    std::uint64_t tableStride() const { return channels; }

    // The computation of operator() on values instead of a tap, for the
    // kernels that evaluate several taps at once: the fixed-point split of
    // the phase and the constants, written once.
    static constexpr double fixedPointScale = 4294967296.0;
    static constexpr double fractionScale = 3.81471181759574e-06;

private:
    double offset;
    SampleBufferRef view;
    // Cached by beginBlock(). Without a usable table the tap reads a single
    // zero (stride 0), which interpolates to exactly 0.
    const double* table = &silence;
    std::uint64_t channels = 0;

    static const double silence;
};

// A block's view of a set of taps: whether they all read one table with one
// stride, for the kernels that evaluate them side by side.
template <std::size_t N>
struct TapSet
{
    explicit TapSet(const std::array<ModulationTap, N>& all) : taps(all)
    {
        table = all[0].tableData();
        stride = all[0].tableStride();
        shared = stride != 0;
        for (std::size_t i = 0; i < N; ++i)
        {
            offsets[i] = all[i].phaseOffset();
            shared = shared && all[i].tableData() == table && all[i].tableStride() == stride;
        }
    }

    // Each tap on its own, in order.
    LUMASIL_ALWAYS_INLINE void readEach(double phase, double depth, double* out) const
    {
        for (std::size_t i = 0; i < N; ++i)
            out[i] = taps[i](phase, depth);
    }

    const std::array<ModulationTap, N>& taps;
    const double* table;
    std::uint64_t stride;
    bool shared;
    double offsets[N];
};

} // namespace PatchEngine
