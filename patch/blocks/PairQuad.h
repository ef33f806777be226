#pragma once

// Four doubles as two pairs, for the kernels that run two consecutive samples
// side by side: lanes 0 and 1 are the first sample's pair, lanes 2 and 3 the
// next sample's. Each lane holds exactly the bits of plain double arithmetic.

#include "patch/blocks/DelayLine.h"
#include "patch/blocks/DoublePair.h"
#include "patch/blocks/LockstepLine.h"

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
    LUMASIL_ALWAYS_INLINE friend PairQuad operator/(PairQuad x, PairQuad y)
    {
        return {x.lo / y.lo, x.hi / y.hi};
    }
    // Whether every lane lies in [lowest, highest] (NaN does not).
    LUMASIL_ALWAYS_INLINE friend bool allWithin(PairQuad x, double lowest, double highest)
    {
        const double lanes[] = {x.lo.lane0(), x.lo.lane1(), x.hi.lane0(), x.hi.lane1()};
        bool within = true;
        for (double v : lanes)
            within = within && v >= lowest && v <= highest;
        return within;
    }

    // Whether no lane is below `bound` or NaN.
    LUMASIL_ALWAYS_INLINE friend bool allAtLeast(PairQuad x, double bound)
    {
        return bothAtLeast(x.lo, bound) && bothAtLeast(x.hi, bound);
    }

    // The cubic reads of lines a (lanes 0, 2) and b (lanes 1, 3) at delays t,
    // lanes 2 and 3 one step() later than now. Exact only where t >= 5 in
    // every lane (callers ask for twoSampleMinDelay): then neither read of
    // the later sample reaches the sample the earlier one writes, and the
    // lower clamp cannot apply.
    template <typename Line>
    LUMASIL_ALWAYS_INLINE static PairQuad readTwoSamples(const Line& a, const Line& b, PairQuad t)
    {
        return readFour(
            a, b, a, b,
            PairQuad(Pair(a.origin(), b.origin()), Pair(a.nextOrigin(), b.nextOrigin())), t);
    }

    // readFour for lines that step together, given the group's longest
    // delay (LockstepPosition::highest), which each line also knows.
    LUMASIL_ALWAYS_INLINE static PairQuad
    readFourInStep(const LockstepLine& l0, const LockstepLine& l1, const LockstepLine& l2,
                   const LockstepLine& l3, PairQuad origin, PairQuad /*highest*/, PairQuad t)
    {
        return readFour(l0, l1, l2, l3, origin, t);
    }

    // The cubic reads of four lines, lane i from line i reading back from
    // origin i, for delays of at least one sample in every lane. `floors`,
    // when given, receives the floor positions the reads started from.
    template <typename Line>
    LUMASIL_ALWAYS_INLINE static PairQuad readFour(const Line& l0, const Line& l1, const Line& l2,
                                                   const Line& l3, PairQuad origin, PairQuad t,
                                                   double* floors = nullptr)
    {
        t = PairQuad(atMost(t.lo, Pair(l0.highestDelay(), l1.highestDelay())),
                     atMost(t.hi, Pair(l2.highestDelay(), l3.highestDelay())));
        const PairQuad r = origin - t;
        double y[4][4];
        const PairQuad i(l0.gather(r.lo.lane0(), y[0]), l1.gather(r.lo.lane1(), y[1]),
                         l2.gather(r.hi.lane0(), y[2]), l3.gather(r.hi.lane1(), y[3]));
        if (floors != nullptr)
        {
            floors[0] = i.lo.lane0();
            floors[1] = i.lo.lane1();
            floors[2] = i.hi.lane0();
            floors[3] = i.hi.lane1();
        }
        return DelayLine::cubicInterpolate(r - i, PairQuad(y[0][0], y[1][0], y[2][0], y[3][0]),
                                           PairQuad(y[0][1], y[1][1], y[2][1], y[3][1]),
                                           PairQuad(y[0][2], y[1][2], y[2][2], y[3][2]),
                                           PairQuad(y[0][3], y[1][3], y[2][3], y[3][3]));
    }
};

} // namespace PatchEngine
