#pragma once

// The arithmetic of a modulation tap, written once for every form: a double for one tap, or
// lanes of several taps at once. The LFO phase plus the tap's offset is taken as a 32-bit
// fixed-point fraction of a cycle: the top 14 bits pick an entry of the cosine table, the low 18
// bits interpolate linearly to the next entry, and the cosine becomes a delay modulation in
// milliseconds between 0 and the depth.
//
// A form brings a real type (doubles in lanes) and a fixed type for the phase's bits, with
//   fixedPhase(real)  the low 32 bits of the truncation of a tapPosition(),
//   toReal(fixed)     the exact double of each lane's integer,
//   table.entries(k0, k1, t0, t1), the table's entries k0 and k1 of each lane.

#include "patch/blocks/kernels/DoublePair.h"

#include <cmath>
#include <cstdint>

namespace PatchEngine
{

namespace TapArithmetic
{
// 2^32, the phase's fixed-point scale, and 1/262143, the step of the 18 fraction bits.
constexpr double fixedPointScale = 4294967296.0;
constexpr double fractionScale = 3.81471181759574e-06;
constexpr std::uint32_t tableSize = 16384;
} // namespace TapArithmetic

// The scalar form's numbers.
LUMASIL_ALWAYS_INLINE inline std::uint32_t fixedPhase(double position)
{
    // Out of range (or NaN) the integer conversion would be undefined.
    if (!(std::fabs(position) < 9.0e18))
        position = 0.0;
    return std::uint32_t(std::uint64_t(std::int64_t(position)));
}
LUMASIL_ALWAYS_INLINE inline double toReal(std::uint32_t x)
{
    return double(x);
}

// The tap's phase in fixed-point units, before truncation.
template <typename Real>
LUMASIL_ALWAYS_INLINE inline Real tapPosition(Real phase, Real offset)
{
    return (phase + offset) * TapArithmetic::fixedPointScale;
}

// The delay modulation in ms of taps at `position` (tapPosition) for peak-to-peak `depth`.
template <typename Real, typename Table>
LUMASIL_ALWAYS_INLINE inline Real tapModulation(Real position, Real depth, const Table& table)
{
    const auto u = fixedPhase(position);
    const auto k0 = (u >> 18) & 0x3fff;
    const auto k1 = (k0 + 1) & 0x3fff;
    const Real f = toReal(u & 0x3ffff) * TapArithmetic::fractionScale;
    Real t0, t1;
    table.entries(k0, k1, t0, t1);
    const Real c = t0 + (t1 - t0) * f;
    return ((c + 1.0) * 0.5 + 0.0) * depth;
}

// A table of `stride` values per entry, read one entry at a time.
struct TapTable
{
    const double* data;
    std::uint64_t stride;

    LUMASIL_ALWAYS_INLINE void entries(std::uint32_t k0, std::uint32_t k1, double& t0,
                                       double& t1) const
    {
        t0 = data[k0 * stride];
        t1 = data[k1 * stride];
    }
};

} // namespace PatchEngine
