#pragma once

// Four doubles as two pairs, for the kernels that run two consecutive samples
// side by side: lanes 0 and 1 are the first sample's pair, lanes 2 and 3 the
// next sample's. Each lane holds exactly the bits of plain double arithmetic.

#include "patch/blocks/DelayLine.h"
#include "patch/blocks/DoublePair.h"

namespace PatchEngine
{

// The shortest delay, in samples, at which a line can be read for two
// consecutive samples before the first of them writes: a read at t > 4 stays
// clear of the four samples the cubic read of the next sample could reach.
constexpr double twoSampleMinDelay = 5.0;

template <typename Pair>
struct PairQuad
{
    Pair lo, hi;

    PairQuad() = default;
    LUMASIL_ALWAYS_INLINE PairQuad(double v) : lo(v), hi(v) {}
    LUMASIL_ALWAYS_INLINE PairQuad(Pair first, Pair second) : lo(first), hi(second) {}
    LUMASIL_ALWAYS_INLINE PairQuad(double l0, double l1, double l2, double l3)
        : lo(l0, l1), hi(l2, l3)
    {
    }

    LUMASIL_ALWAYS_INLINE Pair first() const { return lo; }
    LUMASIL_ALWAYS_INLINE Pair second() const { return hi; }

    LUMASIL_ALWAYS_INLINE friend PairQuad operator+(PairQuad x, PairQuad y)
    {
        return {x.lo + y.lo, x.hi + y.hi};
    }
    LUMASIL_ALWAYS_INLINE friend PairQuad operator-(PairQuad x, PairQuad y)
    {
        return {x.lo - y.lo, x.hi - y.hi};
    }
    LUMASIL_ALWAYS_INLINE friend PairQuad operator*(PairQuad x, PairQuad y)
    {
        return {x.lo * y.lo, x.hi * y.hi};
    }
    // Whether no lane is below `bound` or NaN.
    LUMASIL_ALWAYS_INLINE friend bool allAtLeast(PairQuad x, double bound)
    {
        return bothAtLeast(x.lo, bound) && bothAtLeast(x.hi, bound);
    }

    // The cubic reads of lines a (lanes 0, 2) and b (lanes 1, 3) at delays t,
    // lanes 2 and 3 one step() later than now. Exact only where t > 4 in
    // every lane (callers ask for at least twoSampleMinDelay): then neither read of the later
    // sample reaches the sample the earlier one writes, and the lower clamp cannot apply.
    LUMASIL_ALWAYS_INLINE static PairQuad readTwoSamples(const DelayLine& a, const DelayLine& b,
                                                         PairQuad t)
    {
        const Pair highest(a.highestDelay(), b.highestDelay());
        t = PairQuad(atMost(t.lo, highest), atMost(t.hi, highest));
        const PairQuad r =
            PairQuad(Pair(a.origin(), b.origin()), Pair(a.nextOrigin(), b.nextOrigin())) - t;
        double y[4][4];
        const PairQuad i(a.gather(r.lo.lane0(), y[0]), b.gather(r.lo.lane1(), y[1]),
                         a.gather(r.hi.lane0(), y[2]), b.gather(r.hi.lane1(), y[3]));
        return DelayLine::cubicInterpolate(r - i, PairQuad(y[0][0], y[1][0], y[2][0], y[3][0]),
                                           PairQuad(y[0][1], y[1][1], y[2][1], y[3][1]),
                                           PairQuad(y[0][2], y[1][2], y[2][2], y[3][2]),
                                           PairQuad(y[0][3], y[1][3], y[2][3], y[3][3]));
    }
};

} // namespace PatchEngine
