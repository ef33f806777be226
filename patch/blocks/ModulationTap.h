#pragma once

#include "engine/DataRef.h"
#include "engine/Types.h"
#include "patch/blocks/kernels/TapArithmetic.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace PatchEngine
{

// One read of the shared cosine table at a fixed offset from the LFO phase,
// turned into a delay modulation in milliseconds between 0 and the depth
// (kernels/TapArithmetic.h).
class ModulationTap
{
public:
    static constexpr std::uint32_t tableSize = TapArithmetic::tableSize;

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
        return tapModulation(tapPosition(phase, offset), depth, TapTable{table, channels});
    }

    LUMASIL_ALWAYS_INLINE double phaseOffset() const { return offset; }
    // The table cached for the block and its stride (0 without a usable table).
    LUMASIL_ALWAYS_INLINE const double* tableData() const { return table; }
    LUMASIL_ALWAYS_INLINE std::uint64_t tableStride() const { return channels; }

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
    LUMASIL_ALWAYS_INLINE explicit TapSet(const std::array<ModulationTap, N>& all) : taps(all)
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
